#include "widgets/TMRUComboBox.h"

#include "settings/KeyValueStore.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>

#include <exception>

namespace kolmaro {

TMRUComboBox::TMRUComboBox(QWidget* parent, std::shared_ptr<KeyValueStore> store)
    : TCompletingComboBox(parent), store_(store ? std::move(store) : CurrentUserStore()),
      removeItemCaption_(QStringLiteral("&Remove item from history list")) {
    // The edit field's own menu would cover the box's.
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    BuildPopupMenu();
}

TMRUComboBox::~TMRUComboBox() = default;

void TMRUComboBox::SetRemoveItemCaption(const QString& caption) {
    removeItemCaption_ = caption;
    MenuItem(Remove)->setText(caption);
}

MruLocation TMRUComboBox::Location() const {
    return {mruPath_.toStdString(), mruSection_.toStdString(), mruId_.toStdString()};
}

void TMRUComboBox::Loaded() {
    if (!historyLoaded_)
        ReadHistory(true);
}

void TMRUComboBox::ReadHistory(bool ordered) {
    const MruLocation where = Location();
    if (!where.IsComplete())
        return;
    history_.Read(*store_, where, ordered);
    ShowHistory(currentIndex(), lineEdit()->text());
    if (selectFirstItemOnLoad_ && history_.Count() > 0)
        ShowItem(0, itemText(0));
    historyLoaded_ = true;
}

void TMRUComboBox::WriteHistory() {
    const MruLocation where = Location();
    if (where.IsComplete())
        history_.Write(*store_, where);
}

void TMRUComboBox::RecordCurrentText() {
    const QString text = lineEdit()->text();
    if (!history_.Record(text))
        return;
    ShowHistory(0, text);
    WriteHistory();
}

void TMRUComboBox::RemoveCurrentEntry() {
    const QString text = lineEdit()->text();
    if (history_.Remove(text)) {
        ShowHistory(-1, text);
        WriteHistory();
    }
    typedText_.clear();
    ShowItem(-1, QString());
    emit OnChange();
}

void TMRUComboBox::ShowHistory(int current, const QString& text) {
    QLineEdit* edit = lineEdit();
    const int start = SelStart();
    const int length = SelLength();
    const int cursor = edit->cursorPosition();
    const QSignalBlocker block(this);
    clear();
    addItems(history_.Entries());
    setCurrentIndex(current < count() ? current : -1);
    edit->setText(text);
    if (length > 0 && cursor == start)
        edit->setSelection(start + length, -length);
    else if (length > 0)
        edit->setSelection(start, length);
    else
        edit->setCursorPosition(cursor);
}

bool TMRUComboBox::KeyPressStep(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit OnEnterKeyPressed();
        return true;
    case Qt::Key_Escape:
        emit OnEscapeKeyPressed();
        return true;
    default:
        return TCompletingComboBox::KeyPressStep(event);
    }
}

void TMRUComboBox::focusOutEvent(QFocusEvent* event) {
    // A popup (this box's menu or list, the menu bar) does not take the focus away. Closing the
    // window ends the program, which records nothing; the window is marked hidden before it
    // gives up the focus.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason && isVisible() &&
        !window()->isHidden())
        RunCommand([this] { RecordCurrentText(); });
    TCompletingComboBox::focusOutEvent(event);
}

void TMRUComboBox::showEvent(QShowEvent* event) {
    if (!historyLoaded_)
        ReadHistory(false);
    TCompletingComboBox::showEvent(event);
}

void TMRUComboBox::contextMenuEvent(QContextMenuEvent* event) {
    OpenPopupMenu(event->globalPos());
    event->accept();
}

void TMRUComboBox::RunCommand(const std::function<void()>& command) {
    if (runningCommand_)
        return;
    runningCommand_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{runningCommand_};
    if (runner_) {
        runner_(command);
        return;
    }
    try {
        command();
    } catch (const std::exception& e) {
        QMessageBox::critical(window(), QApplication::applicationDisplayName(),
                              QString::fromStdString(e.what()));
    }
}

void TMRUComboBox::BuildPopupMenu() {
    popupMenu_ = new QMenu(this);
    // Qt's own texts for its edit fields, translated where the application loads Qt's
    // translations.
    const auto edit = [](const char* text) {
        return QCoreApplication::translate("QLineEdit", text);
    };
    QLineEdit* line = lineEdit();
    popupMenu_->addAction(edit("&Undo"), line, &QLineEdit::undo);
    popupMenu_->addSeparator();
    popupMenu_->addAction(edit("Cu&t"), this, [this] {
        lineEdit()->cut();
        AfterCutOrPaste();
    });
    popupMenu_->addAction(edit("&Copy"), line, &QLineEdit::copy);
    popupMenu_->addAction(edit("&Paste"), this, [this] {
        lineEdit()->paste();
        AfterCutOrPaste();
    });
    popupMenu_->addAction(edit("Delete"), this, [this] {
        TakeTextForDelete();
        lineEdit()->del();
    });
    popupMenu_->addSeparator();
    popupMenu_->addAction(edit("Select All"), line, &QLineEdit::selectAll);
    popupMenu_->addSeparator();
    popupMenu_->addAction(removeItemCaption_, this,
                          [this] { RunCommand([this] { RemoveCurrentEntry(); }); });
    const QList<QAction*> items = popupMenu_->actions();
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setData(static_cast<int>(i));
}

QAction* TMRUComboBox::MenuItem(MenuPosition position) const {
    return popupMenu_->actions().at(position);
}

void TMRUComboBox::OpenPopupMenu(const QPoint& globalPos) {
    setFocus(Qt::OtherFocusReason);
    const QLineEdit* line = lineEdit();
    const bool selected = line->hasSelectedText();
    const bool hasText = !line->text().isEmpty();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    MenuItem(Undo)->setEnabled(line->isUndoAvailable());
    MenuItem(Cut)->setEnabled(selected);
    MenuItem(Copy)->setEnabled(selected);
    MenuItem(Paste)->setEnabled(clipboard && clipboard->hasText());
    MenuItem(Delete)->setEnabled(selected);
    MenuItem(SelectAll)->setEnabled(hasText);
    MenuItem(Remove)->setEnabled(hasText);
    popupMenu_->popup(globalPos);
}

} // namespace kolmaro

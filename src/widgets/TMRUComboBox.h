#pragma once
#include "widgets/MruHistory.h"
#include "widgets/TCompletingComboBox.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QContextMenuEvent;
class QMenu;
class QShowEvent;

namespace kolmaro {

class KeyValueStore;

// A completing combo box whose list is a most-recently-used history kept in the user's store,
// under key MruPath\MruSection as MruID_Count and MruID_Item0, _Item1, ... The text is recorded
// when the box loses the focus and when the window asks; a right-click menu offers the edit
// commands and one to remove the shown name from the history.
class TMRUComboBox : public TCompletingComboBox {
    Q_OBJECT
public:
    // How the box runs its own commands that can fail (recording on focus loss, the remove
    // command): the window passes its handler guard, so that failures reach its error box.
    using CommandRunner = std::function<void(const std::function<void()>& command)>;

    // Reads and writes the history in `store`; without one, in the current user's store.
    explicit TMRUComboBox(QWidget* parent = nullptr, std::shared_ptr<KeyValueStore> store = {});
    ~TMRUComboBox() override;

    QString MruPath() const { return mruPath_; }
    void SetMruPath(const QString& path) { mruPath_ = path; }
    QString MruSection() const { return mruSection_; }
    void SetMruSection(const QString& section) { mruSection_ = section; }
    QString MruID() const { return mruId_; }
    void SetMruID(const QString& id) { mruId_ = id; }
    // How many entries are stored (25 unless set).
    int MaxHistory() const { return history_.MaxHistory(); }
    void SetMaxHistory(int maxHistory) { history_.SetMaxHistory(maxHistory); }
    // The caption of the remove command, "&Remove item from history list" unless set.
    QString RemoveItemCaption() const { return removeItemCaption_; }
    void SetRemoveItemCaption(const QString& caption);
    // Whether loading the history selects its first entry (off unless set).
    bool SelectFirstItemOnLoad() const { return selectFirstItemOnLoad_; }
    void SetSelectFirstItemOnLoad(bool select) { selectFirstItemOnLoad_ = select; }

    // Without a runner, a failure is shown in a plain critical message box.
    void SetCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }

    // The window has set all the box's properties: loads the history in stored order, unless it
    // is loaded already. Does nothing while one of the three names is empty; the box then loads
    // when it is first shown.
    void Loaded();

    // Adds the stored entries to the list (see MruHistory::Read) and marks the history loaded.
    // Does nothing while one of the three names is empty.
    void ReadHistory(bool ordered);
    // Stores the list; does nothing while one of the three names is empty. Throws
    // EKeyValueStoreError when the store cannot be written; the list stays as it is.
    void WriteHistory();
    // Makes the text the most recent entry (an equal entry keeps its spelling, the text stays as
    // typed) and stores the list. Does nothing for an empty text. Throws as WriteHistory.
    void RecordCurrentText();
    // Removes the entry equal to the text and stores the list, then clears the text and raises
    // OnChange. Throws as WriteHistory, before clearing the text.
    void RemoveCurrentEntry();

    const MruHistory& History() const { return history_; }
    bool IsHistoryLoaded() const { return historyLoaded_; }
    // The right-click menu: Undo, -, Cut, Copy, Paste, Delete, -, Select All, -, remove; each
    // action's data is its position.
    QMenu* PopupMenu() const { return popupMenu_; }

signals:
    // Enter was pressed in the box; it does nothing else.
    void OnEnterKeyPressed();
    // Escape was pressed in the box, after it cleared the text.
    void OnEscapeKeyPressed();

protected:
    bool KeyPressStep(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum MenuPosition {
        Undo = 0,
        Cut = 2,
        Copy = 3,
        Paste = 4,
        Delete = 5,
        SelectAll = 7,
        Remove = 9
    };

    void BuildPopupMenu();
    void OpenPopupMenu(const QPoint& globalPos);
    QAction* MenuItem(MenuPosition position) const;
    // Shows the history as the list, keeping the text and its selection.
    void ShowHistory(int currentIndex, const QString& text);
    void RunCommand(const std::function<void()>& command);
    MruLocation Location() const;

    std::shared_ptr<KeyValueStore> store_;
    MruHistory history_;
    QString mruPath_;
    QString mruSection_;
    QString mruId_;
    QString removeItemCaption_;
    bool selectFirstItemOnLoad_ = false;
    bool historyLoaded_ = false;
    CommandRunner runner_;
    // Set while a command runs, so that the focus moving to its error box records nothing.
    bool runningCommand_ = false;
    QMenu* popupMenu_ = nullptr;
};

} // namespace kolmaro

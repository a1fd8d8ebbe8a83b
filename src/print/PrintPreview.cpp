#include "print/PrintPreview.h"

#include "print/PageLayout.h"
#include "print/PreviewPages.h"
#include "print/QtPrintSurface.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace kolmaro {

namespace {

// The icons of the platform's theme, else those Qt's print support brings along.
QIcon PreviewIcon(const char* theme, const char* builtIn) {
    const QString base = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/") +
                         QLatin1String(builtIn);
    QIcon fallback;
    fallback.addFile(base + QStringLiteral("-24.png"), QSize(24, 24));
    fallback.addFile(base + QStringLiteral("-32.png"), QSize(32, 32));
    return QIcon::fromTheme(QLatin1String(theme), fallback);
}

QString PercentText(double factor) {
    return QString::number(qRound(factor * 1000) / 10.0) + QLatin1Char('%');
}

} // namespace

PrintPreview::PrintPreview(PageLayout& layout, int pageCount, QPrinter& printer, QWidget* parent)
    : QDialog(parent), layout_(layout), printer_(printer), pageCount_(pageCount) {
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    const int resolution = printer.resolution();
    const QPageLayout page = printer.pageLayout();
    printable_ = page.paintRectPixels(resolution);

    Pages = new PreviewPages(this);
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->setSpacing(0);
    layoutBox->addWidget(BuildToolBar(pageCount));
    layoutBox->addWidget(Pages, 1);

    connect(Pages, &PreviewPages::CurrentPageChanged, this, [this] { ShowPosition(); });
    connect(Pages, &PreviewPages::ZoomChanged, this, [this](double factor) {
        Zoom->setEditText(PercentText(factor));
        FitWidth->setChecked(Pages->Zoom() == PreviewPages::ZoomMode::FitToWidth);
        FitPage->setChecked(Pages->Zoom() == PreviewPages::ZoomMode::FitInView);
    });
    Pages->SetPages(pageCount, page.fullRectPixels(resolution).size(), resolution,
                    [this](QPainter& painter, int p) { DrawPage(painter, p); });
    Zoom->setEditText(PercentText(Pages->ZoomFactor()));
    ShowPosition();

    if (const QScreen* s = parent ? parent->screen() : screen())
        resize(s->availableGeometry().size() * 2 / 3);
    Pages->setFocus(Qt::OtherFocusReason);
}

QToolBar* PrintPreview::BuildToolBar(int pageCount) {
    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    const auto add = [&](const char* text, const char* theme, const char* builtIn, auto slot) {
        QAction* a = bar->addAction(PreviewIcon(theme, builtIn), QString::fromLatin1(text));
        connect(a, &QAction::triggered, Pages, slot);
        return a;
    };
    using Mode = PreviewPages::ZoomMode;
    FitWidth = add("Fit width", "zoom-fit-width", "zoom-fit-width",
                   [this] { Pages->SetZoomMode(Mode::FitToWidth); });
    FitPage = add("Fit page", "zoom-fit-best", "zoom-fit-page",
                  [this] { Pages->SetZoomMode(Mode::FitInView); });
    // The two show which fit is in use; a zoom of the user's own clears both.
    auto* fits = new QActionGroup(this);
    fits->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : {FitWidth, FitPage}) {
        a->setCheckable(true);
        fits->addAction(a);
    }
    FitPage->setChecked(true);
    bar->addSeparator();
    Zoom = new QComboBox(bar);
    Zoom->setEditable(true);
    Zoom->setInsertPolicy(QComboBox::NoInsert);
    for (const char* z :
         {"12.5%", "25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "800%"})
        Zoom->addItem(QString::fromLatin1(z));
    Zoom->setMinimumContentsLength(6);
    bar->addWidget(Zoom);
    const auto zoomTo = [this](const QString& text) {
        // Leaving the box unchanged keeps a fit.
        if (text == PercentText(Pages->ZoomFactor()))
            return;
        bool ok = false;
        const double percent = QString(text).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (ok && percent > 0)
            Pages->SetZoomFactor(percent / 100);
        else
            Zoom->setEditText(PercentText(Pages->ZoomFactor()));
    };
    // Tied to the pages, which go first when the window closes.
    connect(Zoom, &QComboBox::textActivated, Pages, zoomTo);
    connect(Zoom->lineEdit(), &QLineEdit::editingFinished, Pages,
            [this, zoomTo] { zoomTo(Zoom->currentText()); });
    ZoomOut = add("Zoom out", "zoom-out", "zoom-out", [this] { Pages->ZoomOut(); });
    ZoomIn = add("Zoom in", "zoom-in", "zoom-in", [this] { Pages->ZoomIn(); });
    bar->addSeparator();
    FirstPage = add("First page", "go-first", "go-first", [this] { Pages->SetCurrentPage(1); });
    PreviousPage = add("Previous page", "go-previous", "go-previous",
                       [this] { Pages->SetCurrentPage(Pages->CurrentPage() - 1); });
    PageNumber = new QLineEdit(bar);
    PageNumber->setAlignment(Qt::AlignRight);
    PageNumber->setValidator(new QIntValidator(1, std::max(1, pageCount), PageNumber));
    PageNumber->setMaximumWidth(
        PageNumber->fontMetrics().horizontalAdvance(QString::number(pageCount) + "00"));
    bar->addWidget(PageNumber);
    PageTotal = new QLabel(QStringLiteral(" / %1 ").arg(pageCount), bar);
    bar->addWidget(PageTotal);
    connect(PageNumber, &QLineEdit::editingFinished, Pages, [this] {
        if (const int page = PageNumber->text().toInt(); page != Pages->CurrentPage())
            Pages->SetCurrentPage(page);
    });
    NextPage = add("Next page", "go-next", "go-next",
                   [this] { Pages->SetCurrentPage(Pages->CurrentPage() + 1); });
    LastPage = add("Last page", "go-last", "go-last",
                   [this] { Pages->SetCurrentPage(Pages->PageCount()); });
    return bar;
}

void PrintPreview::ShowPosition() {
    const int page = Pages->CurrentPage();
    PageNumber->setText(QString::number(page));
    FirstPage->setEnabled(page > 1);
    PreviousPage->setEnabled(page > 1);
    NextPage->setEnabled(page < Pages->PageCount());
    LastPage->setEnabled(page < Pages->PageCount());
}

void PrintPreview::DrawPage(QPainter& painter, int page) {
    if (failure_)
        return;
    // Nothing may leave a paint event: the first failure closes the window, and the command
    // that opened it reports it.
    try {
        // The layout's origin is the corner of the printable area, as on the printer.
        painter.translate(printable_.topLeft());
        QtPrintSurface surface(printer_, &painter);
        layout_.DrawPage(surface, page, pageCount_);
    } catch (...) {
        failure_ = std::current_exception();
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

} // namespace kolmaro

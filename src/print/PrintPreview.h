#pragma once
#include <QDialog>
#include <QRectF>

#include <exception>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QToolBar;

namespace kolmaro {

class PageLayout;
class PreviewPages;

// File > Print Preview's window: the pages of a report laid out for a printer, each drawn when
// it comes into view, with zoom and page navigation. Printing goes through File > Print.
class PrintPreview : public QDialog {
    Q_OBJECT
public:
    // Shows the `pageCount` pages of `layout`, laid out on `printer`; both outlive the window.
    PrintPreview(PageLayout& layout, int pageCount, QPrinter& printer, QWidget* parent);

    PreviewPages* Pages = nullptr;
    QAction* FitWidth = nullptr;
    QAction* FitPage = nullptr;
    QAction* ZoomIn = nullptr;
    QAction* ZoomOut = nullptr;
    QAction* FirstPage = nullptr;
    QAction* PreviousPage = nullptr;
    QAction* NextPage = nullptr;
    QAction* LastPage = nullptr;
    QComboBox* Zoom = nullptr;
    QLineEdit* PageNumber = nullptr;
    QLabel* PageTotal = nullptr;

    // The first failure to draw a page, which closed the window; null while none.
    std::exception_ptr Failure() const { return failure_; }

private:
    QToolBar* BuildToolBar(int pageCount);
    void DrawPage(QPainter& painter, int page);
    void ShowPosition();

    PageLayout& layout_;
    QPrinter& printer_;
    int pageCount_;
    QRectF printable_; // in printer pixels, within the paper
    std::exception_ptr failure_;
};

} // namespace kolmaro

// A child window of the main frame's MDI area showing one document. Its
// contents (the widget) are made by the document template's view factory.
// Closing the document's last window goes through the save prompt.
#pragma once

#include <QMdiSubWindow>

class CDocTemplate;
class CDocument;

class CMDIChildWnd : public QMdiSubWindow {
    Q_OBJECT
public:
    CMDIChildWnd(CDocTemplate* docTemplate, CDocument* doc, QWidget* parent = nullptr);
    /// Destroys the contents first, then tells the template (which may delete
    /// the document): the contents never outlive what they point into.
    ~CMDIChildWnd() override;

    CDocument* GetDocument() const { return m_pDocument; }
    /// The next close needs no save prompt (the document was already asked).
    void SetCloseConfirmed() { m_bCloseConfirmed = true; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocTemplate* m_pTemplate;
    CDocument* m_pDocument;
    bool m_bCloseConfirmed = false;
};

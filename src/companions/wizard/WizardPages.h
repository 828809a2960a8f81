#pragma once
// The wizard's pages: one white page class that knows its place in the sheet (first,
// middle, last) and sets the sheet's buttons by it when it becomes active; the first page
// adds picture button 15012 and check box 15001, the last picture button 15022 and the
// contact lines. Each page is laid out from its dialog's row of the page table.

#include <QWizardPage>

class QCheckBox;

namespace kavlowizard {

// Control ids of the pages.
constexpr int kIdDontShowCheck = 15001;
constexpr int kIdFirstPictureButton = 15012;
constexpr int kIdLastPictureButton = 15022;

// A picture of the library's resources by its bitmap id or name (":/KavloWizard/<name>.png").
QPixmap WizardPicture(const QString& name);

// The contact lines of the last page: "wizard-contacts.txt" (GBK) of the program folder,
// empty when there is none.
QString ContactLines();

class CWizardPage : public QWizardPage {
    Q_OBJECT
public:
    enum Position { kFirstPage = 1, kMiddlePage = 2, kLastPage = 3 };

    CWizardPage(int dialogId, Position position, QWidget* parent = nullptr);

    int DialogId() const { return m_dialogId; }
    Position PagePosition() const { return m_position; }

    // Sets the sheet's wizard buttons by the page's position.
    virtual void OnSetActive();
    // The leave check on Finish (and Next): exchanges the page's data.
    bool validatePage() override;

protected:
    virtual void DoDataExchange() {}
    // The page's text column, where subclasses add their controls.
    QWidget* TextColumn() const { return m_textColumn; }

private:
    int m_dialogId;
    Position m_position;
    QWidget* m_textColumn = nullptr;
};

class CWizardFirstPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CWizardFirstPage(QWidget* parent = nullptr);
    QCheckBox* DontShowCheck() const { return m_dontShow; }

protected:
    void initializePage() override;
    void DoDataExchange() override;

private:
    void OnDontShowClicked();

    QCheckBox* m_dontShow = nullptr;
    bool m_dontShowValue = false;
};

class CWizardLastPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CWizardLastPage(QWidget* parent = nullptr);
};

} // namespace kavlowizard

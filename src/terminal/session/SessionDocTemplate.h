#pragma once
// The document template of host sessions ("SessionDoc", resource 129): it makes document,
// child frame and view in the frame's MDI area, lists the documents in creation order, and
// when one closes moves the undo keys of those behind it down. UI thread only.

#include <QObject>

#include <memory>
#include <vector>

class CChildFrame;
class CKavloDoc;
class CKavloView;
class ISessionHost;
class QMdiArea;

class SessionDocTemplate : public QObject {
    Q_OBJECT
public:
    explicit SessionDocTemplate(ISessionHost& host, QObject* parent = nullptr);
    ~SessionDocTemplate() override;

    // The MDI area new frames go into; without one, documents get views without frames.
    void SetMdiArea(QMdiArea* area) { m_area = area; }

    // A new document for the slot being opened, with its frame and first view. Its frame is
    // hidden for the kinds 6-40 but 31 unless all sessions are shown.
    CKavloDoc* OpenDocument();
    // Closes a document, its frame and views; later documents move one place down.
    void CloseDocument(CKavloDoc* doc);
    void CloseAll();

    std::vector<CKavloDoc*> Documents() const;
    bool IsSessionSlotOpen(int slot) const;
    CKavloView* MainView(const CKavloDoc* doc) const;
    CChildFrame* Frame(const CKavloDoc* doc) const;
    // The first frame that is shown, remembered for maximising.
    CChildFrame* FirstShownFrame() const { return m_firstShown; }
    // The document's view is the active view of the area's active child window.
    bool IsActiveDocument(const CKavloDoc& doc) const;

signals:
    void documentsChanged();

private:
    struct Entry {
        std::unique_ptr<CKavloDoc> doc;
        CChildFrame* frame = nullptr;
        CKavloView* view = nullptr;
    };

    ISessionHost& m_host;
    QMdiArea* m_area = nullptr;
    CChildFrame* m_firstShown = nullptr;
    std::vector<Entry> m_entries;
};

// The terminal's session template (the newest while several live), for the assistants that
// walk the session documents; null when none exists.
SessionDocTemplate* TheSessionDocTemplate();

#pragma once
// The document template of TDE sessions ("SessionTDEDoc", resource 305): it makes a document
// with its child frame and first view in the frame's MDI area, further windows of a document
// (at most four), and closes documents with their windows. The first window of a session is
// minimised when the user closes it; the session ends only with the documents' close. Each
// document gets an id of its own, which its requests carry. UI thread only.

#include <QObject>

#include <string>
#include <vector>

class CKavloTDEChildFrame;
class QMdiSubWindow;

namespace colorscreen {

class CKavloTDEDoc;
class CKavloTDEView;
class ITdeHost;

class TdeDocTemplate : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned kResourceId = 305;
    static constexpr const char* kDocName = "SessionTDEDoc";

    explicit TdeDocTemplate(ITdeHost& host, QObject* parent = nullptr);
    ~TdeDocTemplate() override;

    // A new session document for `sessionIndex` with its first window; null when no frame
    // could be made.
    CKavloTDEDoc* OpenDocument(int sessionIndex);
    // Another window of the document, opened maximised; false when none could be made.
    bool NewWindow(CKavloTDEDoc& doc);
    void CloseDocument(CKavloTDEDoc* doc);
    void CloseAll();

    std::vector<CKavloTDEDoc*> Documents() const;
    // The document whose window `frame` is; null for any other window.
    CKavloTDEDoc* DocumentOfFrame(const QMdiSubWindow* frame) const;
    std::vector<CKavloTDEChildFrame*> Frames(const CKavloTDEDoc& doc) const;
    // The template that made the document; null for one made elsewhere.
    static TdeDocTemplate* Of(const CKavloTDEDoc& doc);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKavloTDEChildFrame* MakeWindow(CKavloTDEDoc& doc);
    void ShowTitle(CKavloTDEDoc& doc);

    ITdeHost& m_host;
    std::vector<CKavloTDEDoc*> m_docs;
    int m_nextId = 1;
    bool m_closing = false;
};

} // namespace colorscreen

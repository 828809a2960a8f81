/*
 * Creates and closes session documents together with their MDI windows and keeps the list of open
 * ones. OpenDocument and NewWindow both build windows through MakeWindow, which installs this
 * object as event filter on each frame. The filter turns a user's close of a session's first
 * window into minimising, while CloseDocument raises m_closing to get past it. The host is told of
 * openings and closings and must outlive this object, because the destructor still closes
 * documents through it.
 */
#include "terminal/colorscreen/TdeDocTemplate.h"

#include "platform/qt/TextQt.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/colorscreen/TdeHost.h"
#include "terminal/session/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>

#include <algorithm>

namespace colorscreen {

TdeDocTemplate::TdeDocTemplate(ITdeHost& host, QObject* parent) : QObject(parent), m_host(host) {}

TdeDocTemplate::~TdeDocTemplate() { CloseAll(); }

// Relies on OpenDocument making the template the document's parent; a different or missing parent
// gives null.
TdeDocTemplate* TdeDocTemplate::Of(const CKavloTDEDoc& doc) { return qobject_cast<TdeDocTemplate*>(doc.parent()); }

CKavloTDEDoc* TdeDocTemplate::OpenDocument(int sessionIndex)
{
    auto* doc = new CKavloTDEDoc(m_host, sessionIndex, m_nextId++);
    doc->setParent(this);
    connect(doc, &CKavloTDEDoc::titleChanged, this, [this, doc] { ShowTitle(*doc); });
    // Listed before the window is made, because CloseDocument ignores a document that is not in
    // the list and could not clean up after a failure.
    m_docs.push_back(doc);
    CKavloTDEChildFrame* frame = MakeWindow(*doc);
    if (!frame) {
        CloseDocument(doc);
        return nullptr;
    }
    m_host.TdeDocumentOpened(doc, frame);
    frame->show();
    m_host.UpdateTabs();
    return doc;
}

bool TdeDocTemplate::NewWindow(CKavloTDEDoc& doc)
{
    if (doc.ViewCount() >= CKavloTDEDoc::kMaxViews)
        return false;
    CKavloTDEChildFrame* frame = MakeWindow(doc);
    if (!frame)
        return false;
    frame->SetOpenMaximized(true);
    frame->show();
    m_host.UpdateTabs();
    return true;
}

CKavloTDEChildFrame* TdeDocTemplate::MakeWindow(CKavloTDEDoc& doc)
{
    QMdiArea* area = m_host.TdeArea();
    if (!area)
        return nullptr;
    auto* view = new CKavloTDEView(m_host, &doc);
    auto* frame = new CKavloTDEChildFrame(view, doc.SessionNumber());
    // The frame must not delete itself on close: eventFilter decides whether it stays minimised or
    // is deleted.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->installEventFilter(this);
    area->addSubWindow(frame);
    view->OnInitialUpdate(frame);
    // Gives each window a place of its own across sessions. With four views to a document, view 1
    // of session 2 gets 1 + 4 * 2 = 9.
    frame->ArrangeWindow(view->ViewIndex() + CKavloTDEDoc::kMaxViews * doc.SessionNumber());
    frame->setWindowTitle(platform::GbkToQString(doc.Title()));
    return frame;
}

void TdeDocTemplate::ShowTitle(CKavloTDEDoc& doc)
{
    for (CKavloTDEChildFrame* frame : Frames(doc))
        frame->setWindowTitle(platform::GbkToQString(doc.Title()));
}

// Handles only the close of a child frame, and only while no document is being closed from here.
bool TdeDocTemplate::eventFilter(QObject* watched, QEvent* event)
{
    auto* frame = qobject_cast<CKavloTDEChildFrame*>(watched);
    if (!frame || event->type() != QEvent::Close || m_closing)
        return QObject::eventFilter(watched, event);
    auto* view = frame->findChild<CKavloTDEView*>();
    if (view && view->ViewIndex() == 0 && view->Document()) {
        // The session's first window stays, minimised.
        event->ignore();
        // Queued, so the frame is minimised after the handling of its close event has ended.
        QMetaObject::invokeMethod(frame, [frame] { frame->showMinimized(); }, Qt::QueuedConnection);
        return true;
    }
    // Deletion is deferred because the frame is still handling this event, and returning false
    // lets it finish the close. The tab update is queued for the same reason.
    frame->deleteLater();
    QMetaObject::invokeMethod(this, [this] { m_host.UpdateTabs(); }, Qt::QueuedConnection);
    return false;
}

// Takes the document off the list first, so a second call for it returns at once. The windows are
// deleted before the document, since their views still refer to it.
void TdeDocTemplate::CloseDocument(CKavloTDEDoc* doc)
{
    auto it = std::find(m_docs.begin(), m_docs.end(), doc);
    if (it == m_docs.end())
        return;
    m_docs.erase(it);
    m_host.TdeDocumentClosed(doc);
    const bool wasClosing = m_closing;
    m_closing = true;
    // The views go first: each takes itself off the document.
    for (CKavloTDEChildFrame* frame : Frames(*doc))
        delete frame;
    // Restores the earlier value instead of false, so a nested call does not end an outer close
    // too soon.
    m_closing = wasClosing;
    delete doc;
    m_host.UpdateTabs();
}

void TdeDocTemplate::CloseAll()
{
    // Ends because each CloseDocument removes its document from the list.
    while (!m_docs.empty())
        CloseDocument(m_docs.back());
}

std::vector<CKavloTDEDoc*> TdeDocTemplate::Documents() const { return m_docs; }

// Collects the frames in view order and skips views that are null or have no frame yet, so the
// result can be shorter than ViewCount.
std::vector<CKavloTDEChildFrame*> TdeDocTemplate::Frames(const CKavloTDEDoc& doc) const
{
    std::vector<CKavloTDEChildFrame*> frames;
    for (int i = 0; i < doc.ViewCount(); ++i)
        if (CKavloTDEView* view = doc.View(i); view && view->ChildFrame())
            frames.push_back(view->ChildFrame());
    return frames;
}

CKavloTDEDoc* TdeDocTemplate::DocumentOfFrame(const QMdiSubWindow* frame) const
{
    if (!frame)
        return nullptr;
    for (CKavloTDEDoc* doc : m_docs)
        for (CKavloTDEChildFrame* own : Frames(*doc))
            if (own == frame)
                return doc;
    return nullptr;
}

} // namespace colorscreen

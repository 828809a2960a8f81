/*
 * Builds and tears down the document, view and optional child frame of each session, kept together
 * as one entry. An entry's index is also its document's position, so closing one renumbers the
 * rest. The entry owns the document, while view and frame are raw pointers that CloseDocument
 * releases in a fixed order. A frame's close callback leads to CloseDocument too, so both ways of
 * closing share one path.
 */
#include "terminal/session/SessionDocTemplate.h"

#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionHost.h"
#include "platform/qt/TextQt.h"
#include "terminal/session/core/CascadeTable.h"

#include <QApplication>
#include <QMdiArea>
#include <QStyle>

#include <algorithm>
#include <string>

namespace {
// The living templates, newest last.
std::vector<SessionDocTemplate*>& LivingTemplates()
{
    static std::vector<SessionDocTemplate*> templates;
    return templates;
}
} // namespace

SessionDocTemplate* TheSessionDocTemplate()
{
    const auto& templates = LivingTemplates();
    return templates.empty() ? nullptr : templates.back();
}

SessionDocTemplate::SessionDocTemplate(ISessionHost& host, QObject* parent) : QObject(parent), m_host(host)
{
    LivingTemplates().push_back(this);
}

SessionDocTemplate::~SessionDocTemplate()
{
    CloseAll();
    // Taken off the list only after the documents are closed, so TheSessionDocTemplate can still
    // return this template while they go.
    std::erase(LivingTemplates(), this);
}

CKavloDoc* SessionDocTemplate::OpenDocument()
{
    const SessionSlot opening = m_host.SessionSlots().SlotBeingOpened();
    Entry entry;
    // The size before the push is the index this entry will get: with two documents open, the new
    // one is at position 2.
    entry.doc = std::make_unique<CKavloDoc>(m_host, static_cast<int>(m_entries.size()));
    entry.doc->OnNewDocument();
    CKavloDoc* doc = entry.doc.get();
    entry.view = new CKavloView(*doc, m_host, 0);
    if (m_area) {
        entry.frame = new CChildFrame(entry.view, doc->SessionNumber());
        entry.frame->setWindowTitle(platform::GbkToQString(doc->Title()));
        // With the frame as context, the connection ends when either frame or document is
        // destroyed, so the lambda never uses a dead pointer.
        connect(doc, &CKavloDoc::titleChanged, entry.frame, [frame = entry.frame, doc] {
            frame->setWindowTitle(platform::GbkToQString(doc->Title()));
        });
        // Unless all sessions are shown, kind 12 is hidden, while kinds 5, 31 and 41 are shown.
        const bool hidden = !m_host.ShowAllSessions() && opening.kind >= 6 && opening.kind <= 40 &&
                            opening.kind != 31;
        entry.frame->SetHiddenKind(hidden);
        m_area->addSubWindow(entry.frame);
        entry.view->FitFrameToScreen();
        // The shared cascade is filled once, before the first frame is arranged. A 24-pixel title
        // bar and a 4-pixel border give a step of 28.
        if (!SessionCascade().IsFilled()) {
            const int step = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                             QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
            SessionCascade().Fill({0, 0}, step);
        }
        entry.frame->ArrangeWindow(0);
        if (hidden) {
            entry.frame->hide();
        } else {
            entry.frame->show();
            entry.frame->raise();
            // Only an empty place is taken. After the remembered frame closes, the next one opened
            // visible fills it, not one already open.
            if (!m_firstShown)
                m_firstShown = entry.frame;
        }
        entry.frame->SetOnClose([this, doc] { CloseDocument(doc); });
    }
    // Stored before the saved text is typed, so MainView and Frame already find the document.
    // Moving the entry leaves the document's address unchanged, so `doc` stays valid.
    m_entries.push_back(std::move(entry));
    // The user's remembered screen of this session comes back once, in the new window.
    const std::string saved = m_host.GetSavedSessionText(doc->SessionNumber());
    if (!saved.empty())
        doc->InputText(saved);
    emit documentsChanged();
    return doc;
}

void SessionDocTemplate::CloseDocument(CKavloDoc* doc)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [doc](const Entry& e) { return e.doc.get() == doc; });
    if (it == m_entries.end())
        return;
    // Taken out of the list before anything is destroyed, so a nested close of the same document
    // finds no entry and returns.
    Entry closing = std::move(*it);
    m_entries.erase(it);
    if (closing.frame) {
        if (closing.frame == m_firstShown)
            m_firstShown = nullptr;
        // Cleared first so that removing the frame cannot call back into CloseDocument.
        closing.frame->SetOnClose(nullptr);
        if (m_area)
            m_area->removeSubWindow(closing.frame);
        closing.frame->deleteLater();
        // Detaches the view, which is deleted at once, from the frame, which lives until the event
        // loop runs.
        closing.frame->setWidget(nullptr);
    }
    // The view holds a reference to the document, so it must go first.
    delete closing.view;
    closing.doc.reset();  // closes its undo records first
    // Closing position 1 of 0, 1, 2 moves the last document to 1.
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].doc->SetPosition(static_cast<int>(i));
    emit documentsChanged();
}

void SessionDocTemplate::CloseAll()
{
    // Closing from the back leaves no later document to renumber.
    while (!m_entries.empty())
        CloseDocument(m_entries.back().doc.get());
}

std::vector<CKavloDoc*> SessionDocTemplate::Documents() const
{
    std::vector<CKavloDoc*> docs;
    for (const Entry& e : m_entries)
        docs.push_back(e.doc.get());
    return docs;
}

bool SessionDocTemplate::IsSessionSlotOpen(int slot) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [slot](const Entry& e) { return e.doc->SessionNumber() == slot; });
}

CKavloView* SessionDocTemplate::MainView(const CKavloDoc* doc) const
{
    for (const Entry& e : m_entries)
        if (e.doc.get() == doc)
            return e.view;
    return nullptr;
}

CChildFrame* SessionDocTemplate::Frame(const CKavloDoc* doc) const
{
    for (const Entry& e : m_entries)
        if (e.doc.get() == doc)
            return e.frame;
    return nullptr;
}

bool SessionDocTemplate::IsActiveDocument(const CKavloDoc& doc) const
{
    if (!m_area)
        return false;
    auto* active = dynamic_cast<CChildFrame*>(m_area->activeSubWindow());
    return active && active->View() && &active->View()->Document() == &doc &&
           active->View()->Screen() == doc.CurrentScreen();
}

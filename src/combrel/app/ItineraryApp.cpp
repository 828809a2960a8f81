#include "ItineraryApp.h"

#include "CombrelMessages.h"
#include "MainFrame.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/InstanceGuard.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include <iterator>

// The built-in tables: the JourneyCn table compiled into the program under other names.
extern "C" {
const KavloStringEntry* CombrelBuiltInStringTable(unsigned* count);
const KavloDialogTemplate* CombrelBuiltInDialogTable(unsigned* count);
const KavloMenuTemplate* CombrelBuiltInMenuTable(unsigned* count);
const KavloPicture* CombrelBuiltInPictureTable(unsigned* count);
}

namespace {

QTranslator* g_qtTranslator = nullptr;

} // namespace

CItineraryApp::CItineraryApp() = default;

CItineraryApp::~CItineraryApp() = default;

bool CItineraryApp::InstallQtTranslations(int languageValue)
{
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator;
        g_qtTranslator = nullptr;
    }
    const char* locale = languageValue == 1 ? "zh_TW" : languageValue == 2 ? "en" : "zh_CN";
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromLatin1(locale),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_qtTranslator = translator;
    return true;
}

void CItineraryApp::InstallBuiltInTables()
{
    unsigned strings = 0, dialogs = 0, menus = 0, pictures = 0;
    const KavloStringEntry* s = CombrelBuiltInStringTable(&strings);
    const KavloDialogTemplate* d = CombrelBuiltInDialogTable(&dialogs);
    const KavloMenuTemplate* m = CombrelBuiltInMenuTable(&menus);
    const KavloPicture* p = CombrelBuiltInPictureTable(&pictures);
    platform::LanguageExtras extras;
    extras.dialogs = {d, dialogs};
    extras.menus = {m, menus};
    extras.pictures = {p, pictures};
    platform::InstallLanguageTables("Combrel", {s, strings}, extras);
}

bool CItineraryApp::InitInstance()
{
    // 1. The language value of "Itinerary.ini".
    const int language = combrel::ReadLanguageValue(combrel::ItineraryIniPath());
    combrel::SetLanguageValue(language);
    // 2. Its language module; without it the program's own tables serve.
    m_moduleLoaded = platform::LoadLanguageModule(combrel::LanguageModuleName(language));
    if (!m_moduleLoaded) {
        InstallBuiltInTables();
    }
    InstallQtTranslations(language);
    // 4. One instance per desktop: a running one comes forward and this one ends silently.
    if (!ActivateRunningInstance()) {
        return false;
    }
    // 7-9. The frame, shown normally.
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->LoadFrame()) {
        m_frame.reset();
        return false;
    }
    // A new window gets most of the work area, as a desktop sizes a frame of no size of its
    // own; left to itself the frame would open at its panes' minimum.
    QRect area(0, 0, 1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    m_frame->resize(area.width() * 3 / 4, area.height() * 3 / 4);
    m_frame->show();
    return true;
}

int CItineraryApp::ExitInstance()
{
    m_frame.reset();
    return 0;
}

bool CItineraryApp::ActivateRunningInstance()
{
    if (FindRunningInstance(kMainWindowClass) == RunningInstance::None) {
        return true;
    }
    ::ActivateRunningInstance(kMainWindowClass);
    return false;
}

void CItineraryApp::OnAppAbout()
{
    CAboutDlg dialog;
    dialog.exec();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, 100);
    if (QWidget* ok = platform::GetDlgItem(this, 1)) {
        if (auto* button = qobject_cast<QAbstractButton*>(ok)) {
            connect(button, &QAbstractButton::clicked, this, &QDialog::accept);
        }
    }
}

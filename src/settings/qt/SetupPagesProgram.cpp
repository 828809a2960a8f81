// The program's option pages and the per-session pages (font, print, work log).
#include "settings/qt/SetupPages.h"

#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <cstring>

namespace setupsheet {
namespace {

bool FolderInto(char* field, size_t size, QLineEdit* edit, bool mustExist, Problem& p)
{
    QString folder = edit->text().trimmed();
    if (mustExist && !QFileInfo(folder).isDir()) {
        return Fail(edit, T(kNotFolder), p);
    }
    return TextInto(field, size, folder, edit, p);
}

// A file name without a folder part.
bool FileNameInto(char* field, size_t size, QLineEdit* edit, bool required, Problem& p)
{
    QString name = edit->text().trimmed();
    if (required && name.isEmpty()) {
        return Fail(edit, T(kEmpty), p);
    }
    if (name.contains('/') || name.contains('\\')) {
        return Fail(edit, T(kNotValid), p);
    }
    return TextInto(field, size, name, edit, p);
}

class OthersPage : public SetupPage {
public:
    explicit OthersPage(SheetState& state) : SetupPage(state, 5)
    {
        Form form(this);
        m_serverTexts = form.Check("others.serverTexts", kServerTexts);
        m_splash = form.Check("others.splash", kSplash);
        m_flag = form.Check("others.appFlag", kAppFlag);
        m_pages = form.Edit("others.screenPages", kScreenPages);
        m_seal = form.Check("others.sealRecall", kSealRecall);
    }

    bool Commit(Problem& p) override
    {
        OTHERS_INFO r = m_record;
        if (!NumberFrom(m_pages->text(), 0, 999, r.Value[6], m_pages, p)) {
            return false;
        }
        r.Value[0] = m_serverTexts->isChecked();
        r.Value[2] = m_splash->isChecked();
        r.Value[5] = m_flag->isChecked();
        r.Value[7] = m_seal->isChecked();
        m_record = r;
        return true;
    }

    bool Store() override
    {
        SetOthers(&m_record);
        return true;
    }

protected:
    void Load() override
    {
        GetOthers(&m_record);
        m_serverTexts->setChecked(m_record.Value[0] != 0);
        m_splash->setChecked(m_record.Value[2] != 0);
        m_flag->setChecked(m_record.Value[5] == 1);
        m_pages->setText(QString::number(m_record.Value[6]));
        m_seal->setChecked(m_record.Value[7] != 0);
    }

private:
    OTHERS_INFO m_record{};
    QCheckBox *m_serverTexts, *m_splash, *m_flag, *m_seal;
    QLineEdit* m_pages;
};

class WorkLogPage : public SetupPage {
public:
    explicit WorkLogPage(SheetState& state) : SetupPage(state, 6)
    {
        Form form(this);
        m_enable = form.Check("glog.enable", kLogEnable);
        m_perSession = form.Check("glog.perSession", kLogPerSession);
        m_database = form.Check("glog.toDatabase", kLogToDatabase);
        m_file = form.Edit("glog.fileName", kFileName);
        m_folder = form.Edit("glog.folder", kFolder);
        m_overwrite = form.Check("glog.overwrite", kOverwrite);
    }

    bool Commit(Problem& p) override
    {
        WORK_LOG_INFO r = m_record;
        // A global log that is kept needs a file in an existing folder.
        bool used = m_enable->isChecked() && !m_perSession->isChecked();
        if (!FileNameInto(r.FileName, sizeof r.FileName, m_file, used, p) ||
            !FolderInto(r.Folder, sizeof r.Folder, m_folder, used, p)) {
            return false;
        }
        r.Enable = m_enable->isChecked();
        r.PerSession = m_perSession->isChecked();
        r.ToDatabase = m_database->isChecked();
        r.Overwrite = m_overwrite->isChecked();
        m_record = r;
        return true;
    }

    bool Store() override
    {
        SetGWorkLog(&m_record);
        return true;
    }

protected:
    void Load() override
    {
        GetGWorkLog(&m_record);
        m_enable->setChecked(m_record.Enable != 0);
        m_perSession->setChecked(m_record.PerSession != 0);
        m_database->setChecked(m_record.ToDatabase != 0);
        m_file->setText(FromField(m_record.FileName));
        m_folder->setText(FromField(m_record.Folder));
        m_overwrite->setChecked(m_record.Overwrite != 0);
    }

private:
    WORK_LOG_INFO m_record{};
    QCheckBox *m_enable, *m_perSession, *m_database, *m_overwrite;
    QLineEdit *m_file, *m_folder;
};

// A page that edits one record per session; copies are kept for each session shown.
template <typename Record>
class SessionPage : public SetupPage {
public:
    SessionPage(SheetState& state, int number, const char* comboName)
        : SetupPage(state, number), m_form(this)
    {
        m_session = SessionCombo(comboName, state.sessionCount);
        m_form.Layout()->addRow(T(kSession), m_session);
        QObject::connect(m_session, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index == m_shown || !IsLoaded()) {
                return;
            }
            // A wrong value keeps its session.
            Problem problem;
            if (!Commit(problem)) {
                QSignalBlocker block(m_session);
                m_session->setCurrentIndex(m_shown);
                if (problem.field) {
                    problem.field->setFocus();
                }
                return;
            }
            Show(index);
        });
    }

    void Select(int session)
    {
        m_wanted = session;
        if (IsLoaded()) {
            m_session->setCurrentIndex(session);
        }
    }

    bool Commit(Problem& p) override
    {
        Record r = Copy(m_shown);
        if (!FromWidgets(r, p)) {
            return false;
        }
        m_copies[m_shown] = r;
        return true;
    }

    bool Store() override
    {
        for (const auto& [session, record] : m_copies) {
            Write(session, record);
        }
        return true;
    }

protected:
    virtual void Read(int session, Record& r) = 0;
    virtual void Write(int session, const Record& r) = 0;
    virtual void ToWidgets(const Record& r) = 0;
    virtual bool FromWidgets(Record& r, Problem& p) = 0;

    void Load() override
    {
        QSignalBlocker block(m_session);
        m_session->setCurrentIndex(m_wanted);
        Show(m_wanted);
    }

    Form m_form;

private:
    Record& Copy(int session)
    {
        auto it = m_copies.find(session);
        if (it == m_copies.end()) {
            Record r;
            std::memset(&r, 0, sizeof r);
            Read(session, r);
            it = m_copies.emplace(session, r).first;
        }
        return it->second;
    }

    void Show(int session)
    {
        m_shown = session;
        ToWidgets(Copy(session));
    }

    QComboBox* m_session;
    int m_shown = 0;
    int m_wanted = 0;
    std::map<int, Record> m_copies;
};

QString ColourText(COLORREF c)
{
    // COLORREF is 0x00BBGGRR.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF).name().toUpper();
}

bool ColourFrom(QLineEdit* edit, COLORREF& out, Problem& p)
{
    static const QRegularExpression form("^#[0-9A-Fa-f]{6}$");
    if (!form.match(edit->text().trimmed()).hasMatch()) {
        return Fail(edit, T(kNotColour), p);
    }
    QColor c(edit->text().trimmed());
    out = static_cast<COLORREF>(c.red() | c.green() << 8 | c.blue() << 16);
    return true;
}

class FontPage : public SessionPage<FONT_COLOR> {
public:
    explicit FontPage(SheetState& state) : SessionPage(state, 7, "font.session")
    {
        m_face = new QFontComboBox;
        m_face->setObjectName("font.face");
        m_face->setEditable(true);
        m_form.Row(kFont, m_face);
        m_size = m_form.Edit("font.size", kFontSize);
        m_bold = m_form.Check("font.bold", kBold);
        m_italic = m_form.Check("font.italic", kItalic);
        m_background = ColourRow("font.background", kBackground);
        m_text = ColourRow("font.text", kTextColour);
        m_sample = new QLabel("ABC 123 PEK/SHA");
        m_sample->setObjectName("font.sample");
        m_sample->setAutoFillBackground(true);
        m_sample->setMinimumHeight(48);
        m_form.Layout()->addRow(T(kSample), m_sample);
        for (QLineEdit* e : {m_size, m_background, m_text}) {
            QObject::connect(e, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
        }
        QObject::connect(m_face, &QFontComboBox::currentTextChanged, this, [this] { UpdateSample(); });
        QObject::connect(m_bold, &QCheckBox::toggled, this, [this] { UpdateSample(); });
        QObject::connect(m_italic, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    }

protected:
    void Read(int session, FONT_COLOR& r) override { PeekFont_Color(session, &r); }
    void Write(int session, const FONT_COLOR& r) override { SetFont_Color(session, &r); }

    void ToWidgets(const FONT_COLOR& r) override
    {
        m_face->setCurrentText(FromField(r.Font.lfFaceName));
        // Heights are negative character heights in pixels; shown as points at 96 dpi.
        int pixels = r.Font.lfHeight < 0 ? -r.Font.lfHeight : r.Font.lfHeight;
        m_size->setText(QString::number((pixels * 72 + 48) / 96));
        m_bold->setChecked(r.Font.lfWeight >= 700);
        m_italic->setChecked(r.Font.lfItalic != 0);
        m_background->setText(ColourText(r.Background));
        m_text->setText(ColourText(r.Text));
    }

    bool FromWidgets(FONT_COLOR& r, Problem& p) override
    {
        int32_t points = 0;
        if (!Required(m_face->currentText(), m_face, p) ||
            !TextInto(r.Font.lfFaceName, sizeof r.Font.lfFaceName, m_face->currentText().trimmed(),
                      m_face, p) ||
            !NumberFrom(m_size->text(), 6, 72, points, m_size, p) ||
            !ColourFrom(m_background, r.Background, p) || !ColourFrom(m_text, r.Text, p)) {
            return false;
        }
        int pixels = (points * 96 + 36) / 72;
        int old = r.Font.lfHeight < 0 ? -r.Font.lfHeight : r.Font.lfHeight;
        // An unchanged size keeps its exact height.
        if ((old * 72 + 48) / 96 != points) {
            r.Font.lfHeight = -pixels;
        }
        r.Font.lfWeight = m_bold->isChecked() ? 700 : (r.Font.lfWeight >= 700 ? 400 : r.Font.lfWeight);
        r.Font.lfItalic = m_italic->isChecked() ? 1 : 0;
        return true;
    }

private:
    QLineEdit* ColourRow(const char* name, uint32_t label)
    {
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        auto* pick = new QPushButton(T(kBrowse));
        pick->setObjectName(QString(name) + ".pick");
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(edit, 1);
        layout->addWidget(pick);
        SetLabel(edit, T(label));
        m_form.Layout()->addRow(T(label), row);
        QObject::connect(pick, &QPushButton::clicked, this, [this, edit, label] {
            QColor chosen = QColorDialog::getColor(QColor(edit->text()), this, T(label));
            if (chosen.isValid()) {
                edit->setText(chosen.name().toUpper());
            }
        });
        return edit;
    }

    void UpdateSample()
    {
        QFont font(m_face->currentText());
        font.setPointSize(qBound(6, m_size->text().toInt(), 72));
        font.setBold(m_bold->isChecked());
        font.setItalic(m_italic->isChecked());
        m_sample->setFont(font);
        QPalette palette = m_sample->palette();
        QColor background(m_background->text()), text(m_text->text());
        if (background.isValid()) {
            palette.setColor(QPalette::Window, background);
        }
        if (text.isValid()) {
            palette.setColor(QPalette::WindowText, text);
        }
        m_sample->setPalette(palette);
    }

    QFontComboBox* m_face;
    QLineEdit *m_size, *m_background, *m_text;
    QCheckBox *m_bold, *m_italic;
    QLabel* m_sample;
};

QStringList PortNames()
{
    return {"COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "LPT4", T(kDefaultPrinter)};
}

class SessionPrintPage : public SessionPage<SESSION_PRINT_INFO> {
public:
    explicit SessionPrintPage(SheetState& state) : SessionPage(state, 8, "print.session")
    {
        m_type = m_form.Edit("print.type", kPrinterType);
        m_port = m_form.Combo("print.port", kPrinterPort, PortNames());
    }

protected:
    void Read(int session, SESSION_PRINT_INFO& r) override { PeekSessionPrint(session, &r); }
    void Write(int session, const SESSION_PRINT_INFO& r) override { SetSessionPrint(session, &r); }
    void ToWidgets(const SESSION_PRINT_INFO& r) override
    {
        m_type->setText(QString::number(r.PrintType));
        m_port->setCurrentIndex(r.Port >= 0 && r.Port <= 8 ? r.Port : 8);
    }
    bool FromWidgets(SESSION_PRINT_INFO& r, Problem& p) override
    {
        if (!NumberFrom(m_type->text(), 0, 10, r.PrintType, m_type, p)) {
            return false;
        }
        r.Port = m_port->currentIndex();
        return true;
    }

private:
    QLineEdit* m_type;
    QComboBox* m_port;
};

class SessionLogPage : public SessionPage<SESSION_LOG_INFO> {
public:
    explicit SessionLogPage(SheetState& state) : SessionPage(state, 9, "slog.session")
    {
        m_enable = m_form.Check("slog.enable", kLogEnable);
        m_file = m_form.Edit("slog.fileName", kFileName);
        m_folder = m_form.Edit("slog.folder", kFolder);
        m_overwrite = m_form.Check("slog.overwrite", kOverwrite);
        m_database = m_form.Check("slog.toDatabase", kLogToDatabase);
    }

protected:
    void Read(int session, SESSION_LOG_INFO& r) override { PeekSWorkLog(session, &r); }
    void Write(int session, const SESSION_LOG_INFO& r) override { SetSWorkLog(session, &r); }
    void ToWidgets(const SESSION_LOG_INFO& r) override
    {
        m_enable->setChecked(r.Enabled != 0);
        m_file->setText(FromField(r.FileName));
        m_folder->setText(FromField(r.Folder));
        m_overwrite->setChecked(r.Overwrite != 0);
        m_database->setChecked(r.ToDatabase != 0);
    }
    bool FromWidgets(SESSION_LOG_INFO& r, Problem& p) override
    {
        bool used = m_enable->isChecked();
        if (!FileNameInto(r.FileName, sizeof r.FileName, m_file, used, p) ||
            !FolderInto(r.Folder, sizeof r.Folder, m_folder, used, p)) {
            return false;
        }
        r.Enabled = used;
        r.Overwrite = m_overwrite->isChecked();
        r.ToDatabase = m_database->isChecked();
        return true;
    }

private:
    QCheckBox *m_enable, *m_overwrite, *m_database;
    QLineEdit *m_file, *m_folder;
};

} // namespace

SetupPage* MakeOthersPage(SheetState& s) { return new OthersPage(s); }
SetupPage* MakeWorkLogPage(SheetState& s) { return new WorkLogPage(s); }
SetupPage* MakeFontPage(SheetState& s) { return new FontPage(s); }
SetupPage* MakeSessionPrintPage(SheetState& s) { return new SessionPrintPage(s); }
SetupPage* MakeSessionLogPage(SheetState& s) { return new SessionLogPage(s); }

void SelectSessionOnPage(SetupPage* page, int session)
{
    if (auto* font = dynamic_cast<FontPage*>(page)) {
        font->Select(session);
    } else if (auto* print = dynamic_cast<SessionPrintPage*>(page)) {
        print->Select(session);
    } else if (auto* log = dynamic_cast<SessionLogPage*>(page)) {
        log->Select(session);
    }
}

} // namespace setupsheet

#pragma once
// CExtendedUse: the printing program's extra services. It saves the document in hand as a
// single-file web archive (.mht), hands that archive to the desktop's mail client when
// SENDMAIL asks for it, and keeps the daily print log: log/YYYYMMDD.xml of the program
// folder, GBK, open for the life of the object and always ending in "</Logs>", so that a
// browser can show it through log/Log.xsl while the program runs. UI thread only.

#include <QString>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

class CExtendedUse {
public:
    // The local time of the log's file name and of its entries.
    using Clock = std::function<std::time_t()>;
    // Asks where to save the archive, given the proposed name and the dialog's filter; an
    // empty path when the user cancels.
    using SaveFileDialog = std::function<QString(const QString& proposedName, const QString& filter)>;

    static constexpr unsigned kFilterString = 152;
    static constexpr unsigned kMailNotLoadedString = 61840, kMailInvalidString = 61841,
                              kMailFailedString = 61842;
    // The title line of the former text log: an entry holding it is not stored.
    static constexpr const char* kFormerLogTitle = "*                   Combrel Print Log                *";
    static constexpr const char* kLogHead =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><?xml-stylesheet type=\"text/xsl\" href=\"Log.xsl\"?>";

    explicit CExtendedUse(Clock clock = {});
    virtual ~CExtendedUse();
    CExtendedUse(const CExtendedUse&) = delete;
    CExtendedUse& operator=(const CExtendedUse&) = delete;

    // SENDMAIL of ITINERARY in "Itinerary.ini"; default 1.
    void LoadMailSetting();
    int SendMail() const { return m_sendMail; }

    // The page of the engine's mode written to temp/TempHtml.html, then archived under a
    // name the user picks (proposed: `proposedName`, GBK). A receipt page that cannot be
    // read is told and nothing is saved.
    void SaveDocument(int mode, const std::string& proposedName);
    // temp/temp.xml through the itinerary stylesheet of the mode, as UTF-8; "" when it
    // cannot be made.
    std::string TransformToHtml(int mode);
    // temp/TempHtml.html: EF BB BF and the page (UTF-8).
    bool WriteTempHtml(const std::string& page);
    void SaveAsWebArchive(const std::string& proposedName);
    // The archive handed to the mail client as an attachment; false when no client starts.
    bool SendByMapi(const std::string& path);
    void SetSaveFileDialog(SaveFileDialog dialog) { m_saveDialog = std::move(dialog); }

    // --- print log ---
    std::string GetLogFileName() const;
    void OpenLog();
    bool IsLogOpen() const { return m_log != nullptr; }
    // One entry: the three texts (GBK) joined by TAB, with "&", "<" and ">" escaped.
    void WriteLog(const std::string& text1, const std::string& text2, const std::string& text3);

    // A "description|pattern|...|" filter (GBK) as a file dialog's filter:
    // "Web 档案(*.mht)|*.mht||" gives "Web 档案(*.mht)".
    static QString DialogFilter(const std::string& filter);
    // `bytes` in `encoding` (a transform's output encoding; GBK when empty) as UTF-8.
    static std::string ToUtf8(const std::string& bytes, const std::string& encoding);

private:
    std::string LocalTime(const char* format) const;

    int m_sendMail = 1;
    std::FILE* m_log = nullptr;
    Clock m_clock;
    SaveFileDialog m_saveDialog;
};

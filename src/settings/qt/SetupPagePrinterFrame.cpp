// The printer-frame page: the airport printer protocol block, edited through the printer
// library's own dialog (SetupIER) and kept in the program's IER record and in the direct
// printing record that the printing paths read.
#include "settings/qt/SetupPages.h"

#include "printlink/ReaderStream.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <cstring>

namespace setupsheet {
namespace {

class PrinterFramePage : public SetupPage {
public:
    explicit PrinterFramePage(SheetState& state) : SetupPage(state, 16)
    {
        auto* form = new QFormLayout(this);
        auto value = [&](const char* name, uint32_t label) {
            auto* text = new QLabel;
            text->setObjectName(name);
            form->addRow(T(label), text);
            return text;
        };
        m_mode = value("ier.mode", kIerMode);
        m_send = value("ier.send", kIerSend);
        m_reply = value("ier.reply", kIerReply);
        m_delay = value("ier.delay", kIerDelay);
        auto* setup = new QPushButton(T(kIerSetup));
        setup->setObjectName("ier.setup");
        form->addRow(setup);
        QObject::connect(setup, &QPushButton::clicked, this, [this] {
            IERSettings work = m_block;
            if (SetupIER(&work) == 0) {
                m_block = work;
                Show();
            }
        });
    }

    bool Commit(Problem&) override { return true; }

    bool Store() override
    {
        if (std::memcmp(&m_block, &m_loaded, sizeof m_block) == 0) {
            return true;
        }
        SetIERInfo(&m_block);
        DIRECT_PRINT_INFO print;
        GetDirectPrint(&print);
        print.IER = m_block;
        SetDirectPrint(&print);
        m_loaded = m_block;
        return true;
    }

protected:
    void Load() override
    {
        GetIERInfo(&m_block);
        m_loaded = m_block;
        Show();
    }

private:
    static QString Character(int32_t used, int32_t c)
    {
        return used ? QStringLiteral("%1").arg(c & 0xFF, 2, 16, QChar('0')).toUpper() : QStringLiteral("-");
    }

    void Show()
    {
        m_mode->setText(QString::number(m_block.PrintMode));
        m_send->setText(QStringLiteral("%1 %2 LRC %3").arg(Character(m_block.SendStartUsed, m_block.SendStart),
                                                           Character(m_block.SendEndUsed, m_block.SendEnd))
                            .arg(m_block.SendLrcType));
        m_reply->setText(QStringLiteral("%1 %2 LRC %3")
                             .arg(Character(m_block.ReplyStartExpected, m_block.ReplyStart),
                                  Character(m_block.ReplyEndExpected, m_block.ReplyEnd))
                             .arg(m_block.ReplyLrcType));
        m_delay->setText(QString::number(m_block.PrintDelay));
    }

    IERSettings m_block{};
    IERSettings m_loaded{};
    QLabel *m_mode, *m_send, *m_reply, *m_delay;
};

} // namespace

SetupPage* MakePrinterFramePage(SheetState& s) { return new PrinterFramePage(s); }

} // namespace setupsheet

// The airline code and city code pages.
#include "settings/qt/SetupPages.h"

#include "platform/qt/TextQt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace setupsheet {
namespace {

// A table of code entries with Add and Delete.
class CodeTablePage : public SetupPage {
public:
    CodeTablePage(SheetState& state, int number, const char* prefix, const QList<uint32_t>& columns)
        : SetupPage(state, number)
    {
        m_table = Table((QString(prefix) + ".table").toLatin1().constData(), columns, 0);
        LayOutEditableTable(this, m_table, prefix);
    }

protected:
    std::string Cell(int row, int column) const
    {
        QTableWidgetItem* item = m_table->item(row, column);
        return platform::QStringToGbk(item ? item->text().trimmed() : QString());
    }
    bool CellEncodes(int row, int column) const
    {
        QTableWidgetItem* item = m_table->item(row, column);
        return !item || platform::QStringToGbk(item->text(), '\0').find('\0') == std::string::npos;
    }
    void SetRow(int row, const QStringList& texts)
    {
        for (int c = 0; c < texts.size(); ++c) {
            m_table->setItem(row, c, new QTableWidgetItem(texts[c]));
        }
    }
    bool FailCell(int row, int column, const QString& reason, Problem& p)
    {
        m_table->setCurrentCell(row, column);
        SetLabel(m_table, m_table->horizontalHeaderItem(column)->text() +
                              QStringLiteral(" (%1)").arg(row + 1));
        return Fail(m_table, reason, p);
    }
    // The column an error text of the store names.
    static int ColumnOf(const char* field, const std::vector<const char*>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (std::string(field) == names[i]) {
                return static_cast<int>(i);
            }
        }
        return 0;
    }

    QTableWidget* m_table;
};

class AirlinePage : public CodeTablePage {
public:
    explicit AirlinePage(SheetState& state)
        : CodeTablePage(state, 14, "airline", {kCode, kName, kSecondName})
    {
    }

    bool Commit(Problem& p) override
    {
        std::vector<AirlineCode> codes;
        std::set<std::string> seen;
        for (int row = 0; row < m_table->rowCount(); ++row) {
            for (int c = 0; c < 3; ++c) {
                if (!CellEncodes(row, c)) {
                    return FailCell(row, c, T(kBadCharacters), p);
                }
            }
            AirlineCode code{Cell(row, 0), Cell(row, 1), Cell(row, 2)};
            if (const char* field = AirlineCodeError(code)) {
                return FailCell(row, ColumnOf(field, {"code", "name", "second name"}), T(kNotValid), p);
            }
            if (!seen.insert(code.code).second) {
                return FailCell(row, 0, T(kTwice), p);
            }
            codes.push_back(code);
        }
        m_codes = std::move(codes);
        return true;
    }

    bool Store() override { return WriteAirLineFile(m_codes); }

protected:
    void Load() override
    {
        auto codes = ReadAirLineFile();
        m_table->setRowCount(static_cast<int>(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) {
            SetRow(static_cast<int>(i), {platform::GbkToQString(codes[i].code),
                                         platform::GbkToQString(codes[i].name),
                                         platform::GbkToQString(codes[i].secondName)});
        }
    }

private:
    std::vector<AirlineCode> m_codes;
};

class CityPage : public CodeTablePage {
public:
    explicit CityPage(SheetState& state) : CodeTablePage(state, 15, "city", {kCode, kPinyin, kName}) {}

    bool Commit(Problem& p) override
    {
        if (m_table->rowCount() > kMaxCityCodes) {
            return FailCell(kMaxCityCodes, 0, T(kAtMost).arg(kMaxCityCodes), p);
        }
        std::vector<CityCode> codes;
        std::set<std::string> seen;
        for (int row = 0; row < m_table->rowCount(); ++row) {
            for (int c = 0; c < 3; ++c) {
                if (!CellEncodes(row, c)) {
                    return FailCell(row, c, T(kBadCharacters), p);
                }
            }
            CityCode code{Cell(row, 1), Cell(row, 2), Cell(row, 0)};
            if (const char* field = CityCodeError(code)) {
                return FailCell(row, ColumnOf(field, {"code", "pinyin", "name"}), T(kNotValid), p);
            }
            if (!seen.insert(code.code).second) {
                return FailCell(row, 0, T(kTwice), p);
            }
            codes.push_back(code);
        }
        m_codes = std::move(codes);
        return true;
    }

    bool Store() override { return WriteCityPinyinFile(m_codes); }

protected:
    void Load() override
    {
        auto codes = ReadCityPinyinFile();
        m_table->setRowCount(static_cast<int>(codes.size()));
        for (size_t i = 0; i < codes.size(); ++i) {
            SetRow(static_cast<int>(i), {platform::GbkToQString(codes[i].code),
                                         platform::GbkToQString(codes[i].pinyin),
                                         platform::GbkToQString(codes[i].name)});
        }
    }

private:
    std::vector<CityCode> m_codes;
};

} // namespace

SetupPage* MakeAirlinePage(SheetState& s) { return new AirlinePage(s); }
SetupPage* MakeCityPage(SheetState& s) { return new CityPage(s); }

} // namespace setupsheet

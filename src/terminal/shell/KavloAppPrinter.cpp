// The printer selection every printout of the program starts from, kept in "prt.sav" of the
// program folder: a size and block for the printer's name, then a size and block for its
// settings ("key=value" lines), sizes 32-bit little-endian.
#include "KavloApp.h"
#include "MainFrame.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Printer.h"
#include "platform/Resources.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr uint32_t kPrinterFileName = 48;  // "prt.sav"

std::string PrinterFilePath(const std::string& folder)
{
    // The file name comes from the resources; an empty string there falls back to the fixed name,
    // so the path does not end up as the bare folder.
    const std::string name = platform::LoadString(kPrinterFileName);
    return platform::JoinPath(folder, name.empty() ? "prt.sav" : name);
}

// The lowest byte goes first whatever the machine's own order: 300 is 0x12C and becomes 2C 01 00
// 00. Bits above the 32nd are dropped.
void PutSize(std::string& out, size_t size)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((size >> shift) & 0xFF);
}

// The size at `at`, when four bytes are left there.
bool TakeSize(const std::string& in, size_t& at, size_t& size)
{
    // The position must not lie past the end, or the unsigned difference wraps and the test
    // passes. On false neither the position nor the size is changed.
    if (in.size() - at < 4)
        return false;
    size = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes of the size.
    for (int i = 0; i < 4; ++i)
        size |= static_cast<size_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return true;
}

// The values are Qt's own enum numbers, and the keys must stay the same as those ApplySettings
// looks for.
std::string SettingsOf(const QPrinter& printer)
{
    std::ostringstream out;
    out << "orientation=" << static_cast<int>(printer.pageLayout().orientation()) << '\n'
        << "page=" << static_cast<int>(printer.pageLayout().pageSize().id()) << '\n'
        << "copies=" << printer.copyCount() << '\n'
        << "duplex=" << static_cast<int>(printer.duplex()) << '\n'
        << "color=" << static_cast<int>(printer.colorMode()) << '\n';
    return out.str();
}

void ApplySettings(const std::string& settings, QPrinter& printer)
{
    std::istringstream in(settings);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // Text that is no number gives 0. For copies that is out of range and ignored, while the
        // orientation takes it as portrait.
        const int value = std::atoi(line.c_str() + equals + 1);
        // Each value is checked before it is cast to an enum, and an unknown key or a value out of
        // range leaves the printer's setting as it was. The custom page size is refused because
        // its number alone carries no dimensions.
        if (key == "orientation" && (value == QPageLayout::Portrait || value == QPageLayout::Landscape))
            printer.setPageOrientation(static_cast<QPageLayout::Orientation>(value));
        else if (key == "page" && value >= 0 && value <= QPageSize::LastPageSize && value != QPageSize::Custom)
            printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(value)));
        else if (key == "copies" && value >= 1 && value <= 999)
            printer.setCopyCount(value);
        else if (key == "duplex" && value >= QPrinter::DuplexNone && value <= QPrinter::DuplexShortSide)
            printer.setDuplex(static_cast<QPrinter::DuplexMode>(value));
        else if (key == "color" && (value == QPrinter::GrayScale || value == QPrinter::Color))
            printer.setColorMode(static_cast<QPrinter::ColorMode>(value));
    }
}

} // namespace

// Changes the selection in memory only; DoPrintSetup calls SavePrinterSelection afterwards to keep
// it on disk.
void CKavloApp::SetPrinterSelection(const QPrinter& printer)
{
    m_deviceNames = printer.printerName().toStdString();
    m_deviceMode = SettingsOf(printer);
    m_hasPrinterSelection = true;
}

bool CKavloApp::SavePrinterSelection() const
{
    std::string file;
    // The order must match LoadPrinterSelection. A printer named "Lab" begins the file with 03 00
    // 00 00 and the three letters, and the size of the settings follows directly.
    PutSize(file, m_deviceNames.size());
    file += m_deviceNames;
    PutSize(file, m_deviceMode.size());
    file += m_deviceMode;
    const std::string path = PrinterFilePath(m_programFolder);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the expression so that the file is closed after a short write too. Its
    // result counts because buffered bytes may fail only when they are flushed at closing.
    return std::fclose(out) == 0 && written;
}

void CKavloApp::LoadPrinterSelection()
{
    // Everything is cleared at the start, so each early return below leaves no selection and not a
    // half-read one.
    m_deviceNames.clear();
    m_deviceMode.clear();
    m_hasPrinterSelection = false;
    const std::string path = PrinterFilePath(m_programFolder);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0, namesSize = 0, modeSize = 0;
    // Sizes that run past the end of the file are refused: the default printer stays.
    if (!TakeSize(file, at, namesSize) || namesSize > file.size() - at) {
        if (m_mainFrame)
            m_mainFrame->AddLogLine(path + ": printer name block runs past the end of the file");
        return;
    }
    // The name waits in a local until the second block has passed its check, so a damaged settings
    // block does not leave a name without settings.
    std::string names = file.substr(at, namesSize);
    at += namesSize;
    // Comparing with the bytes left avoids a sum that could overflow. With 6 bytes left after the
    // size, a settings size of 7 is refused and 6 is accepted.
    if (!TakeSize(file, at, modeSize) || modeSize > file.size() - at) {
        if (m_mainFrame)
            m_mainFrame->AddLogLine(path + ": printer settings block runs past the end of the file");
        return;
    }
    m_deviceNames = std::move(names);
    m_deviceMode = file.substr(at, modeSize);
    m_hasPrinterSelection = true;
}

void CKavloApp::UpdatePrinterSelection(bool)
{
    // A selection in memory wins, then the saved file, then the desktop's default. Once the
    // settings count as saved, a file that cannot be read leaves no selection, and the default
    // queue is not asked here.
    if (m_hasPrinterSelection)
        return;
    if (m_printerSettingsSaved) {
        LoadPrinterSelection();
        return;
    }
    // The desktop's default queue, asked without a prompt; without one no selection.
    const std::string queue = platform::DefaultPrinter();
    if (queue.empty())
        return;
    QPrinter printer;
    printer.setPrinterName(QString::fromStdString(queue));
    SetPrinterSelection(printer);
}

bool CKavloApp::GetPrinterDeviceDefaults(QPrinter& printer)
{
    UpdatePrinterSelection(!m_hasPrinterSelection);
    if (!m_hasPrinterSelection)
        return false;
    // The name goes in before the settings, so that these are applied to the chosen printer. An
    // empty name leaves the caller's printer in place and still applies the settings.
    if (!m_deviceNames.empty())
        printer.setPrinterName(QString::fromStdString(m_deviceNames));
    ApplySettings(m_deviceMode, printer);
    return true;
}

int CKavloApp::DoPrintDialog(QPrinter& printer)
{
    UpdatePrinterSelection(false);
    if (m_hasPrinterSelection) {
        // A kept printer the desktop no longer has: the selection is dropped, the dialog
        // starts from the default printer.
        const std::vector<std::string> queues = platform::PrinterNames();
        // The name must match a queue exactly. An empty one is not looked up, and its settings are
        // applied.
        if (!m_deviceNames.empty() && std::find(queues.begin(), queues.end(), m_deviceNames) == queues.end()) {
            m_deviceNames.clear();
            m_deviceMode.clear();
            m_hasPrinterSelection = false;
        } else {
            GetPrinterDeviceDefaults(printer);
        }
    }
    // The dialog works on the caller's printer object. The kept selection is not updated from it
    // here; a caller that wants to keep the choice must store it, as DoPrintSetup does.
    QPrintDialog dialog(&printer, m_mainFrame.get());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    return dialog.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CKavloApp::DoPrintSetup()
{
    QPrinter printer;
    if (DoPrintDialog(printer) != platform::IDOK)
        return;
    // The choice holds for this run even if the file cannot be written. The saved mark goes up
    // only after a complete write, because UpdatePrinterSelection relies on it to read the file.
    SetPrinterSelection(printer);
    if (SavePrinterSelection())
        m_printerSettingsSaved = true;
}

// Draws the wizard's pictures from the terminal's own windows: the real main frame (menu
// and toolbar of the language module) and the settings and sign-in panes as the terminal
// lays them out, each at the size the wizard page gives it, with a green circle where the
// page's text points. Run by draw_pictures.sh; writes <id>.png into the folder it is given.
#include "terminal/common/qt/Fonts.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/controls/TrueColorToolBar.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

QString g_folder;

void Pump()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

void Save(const QImage& image, const char* name, QSize size)
{
    QImage exact(size, QImage::Format_RGB32);
    exact.fill(Qt::white);
    QPainter painter(&exact);
    painter.drawImage(0, 0, image);
    painter.end();
    const QString path = g_folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!exact.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The green mark the pages' texts speak of.
void Circle(QImage& image, QRect around)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 170, 0), 3));
    painter.drawEllipse(around.adjusted(-8, -6, 8, 6));
}

QRect RectIn(const QWidget* top, const QWidget* child)
{
    return QRect(child->mapTo(top, QPoint(0, 0)), child->size());
}

QImage Grab(QWidget& widget, QSize size)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    Pump();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The frame's top-left corner with its first menu open on `command`; the toolbar button
// of the same command and the menu item are circled.
QImage FrameWithMenu(CMainFrame& frame, uint32_t command, QSize size)
{
    QImage shot = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QMenuBar* bar = frame.menuBar();
    QAction* first = bar->actions().value(0);
    QMenu* menu = first ? first->menu() : nullptr;
    QAction* item = platform::FindCommandAction(menu, command);
    QAction* tool = platform::FindCommandAction(frame.ToolBar(), command);
    if (!menu || !item || !tool) {
        std::fprintf(stderr, "the frame has no command %u\n", command);
        std::exit(1);
    }
    const QRect title = bar->actionGeometry(first).translated(bar->mapTo(&frame, QPoint(0, 0)));
    // Below the toolbar, so the circled button stays in sight.
    const QRect tools = RectIn(&frame, frame.ToolBar());
    const QPoint menuAt(title.left() + 8, std::max(title.bottom(), tools.bottom()) + 2);
    menu->setActiveAction(item);
    menu->popup(frame.mapToGlobal(menuAt));
    Pump();
    menu->setActiveAction(item);
    const QImage popup = menu->grab().toImage();
    QPainter painter(&shot);
    painter.drawImage(menuAt, popup);
    painter.end();
    Circle(shot, RectIn(&frame, frame.ToolBar()->widgetForAction(tool)));
    Circle(shot, menu->actionGeometry(item).translated(menuAt));
    menu->hide();
    return shot.copy(QRect(QPoint(0, 0), size));
}

// A pane of the settings dialog: the list of its pages on the left, `page` on the right.
struct SettingsPane {
    QDialog dialog;
    QListWidget* pages = nullptr;
    QWidget* body = nullptr;
    explicit SettingsPane(int currentPage)
    {
        dialog.setWindowTitle(Utf8("参数配置"));
        auto* layout = new QHBoxLayout(&dialog);
        pages = new QListWidget(&dialog);
        for (const char* name : {"用户设定", "服务器设定", "代理服务器设定", "打印设定", "其他设定"}) {
            pages->addItem(Utf8(name));
        }
        pages->setCurrentRow(currentPage);
        pages->setFixedWidth(110);
        body = new QWidget(&dialog);
        layout->addWidget(pages);
        layout->addWidget(body, 1);
    }
    QRect ItemRect(int row) const
    {
        return pages->visualItemRect(pages->item(row)).translated(pages->viewport()->mapTo(&dialog, QPoint(0, 0)));
    }
};

QLineEdit* Edit(QWidget* parent, const char* text, bool password = false)
{
    auto* edit = new QLineEdit(Utf8(text), parent);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

void DrawUserPane()
{
    SettingsPane pane(0);
    auto* form = new QFormLayout(pane.body);
    auto* mode = new QGroupBox(Utf8("认证模式"), pane.body);
    auto* modes = new QHBoxLayout(mode);
    modes->addWidget(new QRadioButton(Utf8("地址认证"), mode));
    auto* password = new QRadioButton(Utf8("密码认证"), mode);
    password->setChecked(true);
    modes->addWidget(password);
    form->addRow(mode);
    QLineEdit* user = Edit(pane.body, "AGENT01");
    form->addRow(Utf8("用户名:"), user);
    form->addRow(Utf8("密码:"), Edit(pane.body, "********", true));
    auto* remember = new QCheckBox(Utf8("记住密码"), pane.body);
    remember->setChecked(true);
    form->addRow(remember);
    QImage shot = Grab(pane.dialog, QSize(623, 210));
    Circle(shot, pane.ItemRect(0));
    Circle(shot, RectIn(&pane.dialog, remember));
    Save(shot, "15006", QSize(623, 210));
}

void DrawServerPane()
{
    SettingsPane pane(1);
    pane.pages->setFixedWidth(100);
    auto* layout = new QVBoxLayout(pane.body);
    layout->addWidget(new QLabel(Utf8("服务器地址:"), pane.body));
    auto* servers = new QComboBox(pane.body);
    servers->addItems({QStringLiteral("127.0.0.1"), QStringLiteral("10.1.1.20")});
    layout->addWidget(servers);
    auto* add = new QPushButton(Utf8("添加服务器"), pane.body);
    auto* preset = new QPushButton(Utf8("设为默认值"), pane.body);
    layout->addWidget(add);
    layout->addWidget(preset);
    layout->addWidget(new QLabel(Utf8("端口:"), pane.body));
    layout->addWidget(Edit(pane.body, "350"));
    layout->addStretch(1);
    QImage shot = Grab(pane.dialog, QSize(413, 347));
    Circle(shot, RectIn(&pane.dialog, servers));
    Circle(shot, RectIn(&pane.dialog, add));
    Save(shot, "15018", QSize(413, 347));
}

void DrawProxyPane()
{
    SettingsPane pane(2);
    pane.pages->setFixedWidth(100);
    auto* form = new QFormLayout(pane.body);
    auto* kind = new QComboBox(pane.body);
    kind->addItems({QStringLiteral("Socks5"), QStringLiteral("Http")});
    form->addRow(Utf8("代理类型:"), kind);
    form->addRow(Utf8("服务器地址:"), Edit(pane.body, "192.168.0.1"));
    form->addRow(Utf8("端口:"), Edit(pane.body, "1080"));
    auto* noAuth = new QCheckBox(Utf8("不需要认证"), pane.body);
    form->addRow(noAuth);
    form->addRow(Utf8("用户名:"), Edit(pane.body, "proxyuser"));
    form->addRow(Utf8("密码:"), Edit(pane.body, "******", true));
    form->addRow(new QCheckBox(Utf8("记住密码"), pane.body));
    QImage shot = Grab(pane.dialog, QSize(418, 302));
    Circle(shot, RectIn(&pane.dialog, kind));
    Circle(shot, RectIn(&pane.dialog, noAuth));
    Save(shot, "15014", QSize(418, 302));
}

void DrawPrintPanes()
{
    SettingsPane pane(3);
    pane.pages->setFixedWidth(100);
    auto* layout = new QVBoxLayout(pane.body);
    auto* modes = new QGroupBox(Utf8("打印模式"), pane.body);
    auto* column = new QVBoxLayout(modes);
    for (const char* name : {"Local Windows Print", "Loacl Print Directly", "Local Network Print"}) {
        column->addWidget(new QRadioButton(Utf8(name), modes));
    }
    static_cast<QRadioButton*>(column->itemAt(1)->widget())->setChecked(true);
    layout->addWidget(modes);
    layout->addStretch(1);
    QImage shot = Grab(pane.dialog, QSize(380, 195));
    Circle(shot, RectIn(&pane.dialog, modes));
    Save(shot, "15015", QSize(380, 195));

    QWidget port;
    auto* form = new QFormLayout(&port);
    auto* ports = new QComboBox(&port);
    ports->addItems({QStringLiteral("LPT1"), QStringLiteral("COM1")});
    form->addRow(Utf8("打印端口:"), ports);
    auto* models = new QComboBox(&port);
    models->addItem(Utf8("打票机"));
    form->addRow(Utf8("打印机型号:"), models);
    QImage small = Grab(port, QSize(231, 76));
    Save(small, "15017", QSize(231, 76));
}

void DrawSignIn()
{
    QDialog dialog;
    auto* form = new QFormLayout(&dialog);
    form->addRow(Utf8("用户名:"), Edit(&dialog, "AGENT01"));
    form->addRow(Utf8("密码:"), Edit(&dialog, "********", true));
    form->addRow(new QCheckBox(Utf8("记住密码"), &dialog));
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Utf8("确定"), &dialog);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(new QPushButton(Utf8("取消"), &dialog));
    form->addRow(buttons);
    QImage shot = Grab(dialog, QSize(287, 138));
    Circle(shot, RectIn(&dialog, ok));
    Save(shot, "15021", QSize(287, 138));
}

// A banner: the title on a band of the terminal's blue, the frame small on the right.
QImage Banner(QSize size, const char* title, const QImage& frame)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(0, 84, 166));
    band.setColorAt(1, QColor(190, 215, 240));
    painter.fillRect(image.rect(), band);
    if (!frame.isNull()) {
        const QImage small = frame.scaledToHeight(size.height() - 20, Qt::SmoothTransformation);
        painter.drawImage(size.width() - small.width() - 10, 10, small);
    }
    QFont font(QStringLiteral("新宋体"), size.height() > 100 ? 22 : 14, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(14, 0, size.width() - 28, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     Utf8(title));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // As the terminal does: its Chinese face names map to an installed CJK font.
    InstallChineseFaceSubstitutes();
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: KavloWizardPictures <folder>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    application.setFont(QFont(QStringLiteral("新宋体"), 9));
    if (!platform::LoadLanguageModule("KavloCn")) {
        std::fprintf(stderr, "%s\n", platform::LanguageModuleError().c_str());
        return 1;
    }
    // The frame's start-up boxes (no printer port here) are answered, never shown.
    platform::MessageBoxScript boxes;
    CKavloApp app({"-KavloStartOuter"});
    app.TakeProgramFolder();
    auto frame = std::make_unique<CMainFrame>(app);
    if (!frame->LoadFrame()) {
        std::fprintf(stderr, "the main frame could not be created\n");
        return 1;
    }
    CMainFrame& window = *frame;
    app.SetMainFrame(std::move(frame));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1024, 700);
    window.show();
    Pump();
    const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);

    Save(FrameWithMenu(window, 32791, QSize(631, 236)), "15000", QSize(631, 236));
    Save(FrameWithMenu(window, 32771, QSize(302, 135)), "15019", QSize(302, 135));
    {
        QImage portrait(QSize(345, 349), QImage::Format_RGB32);
        portrait.fill(Qt::white);
        QPainter painter(&portrait);
        painter.drawImage(0, 0, Banner(QSize(345, 90), "Kavlo 3", {}));
        const QImage small = whole.scaledToWidth(345, Qt::SmoothTransformation);
        painter.drawImage(0, 100, small);
        painter.end();
        Save(portrait, "15003", QSize(345, 349));
    }
    Save(Banner(QSize(250, 59), "Kavlo3 使用向导", {}), "IDB_BITMAP01U", QSize(250, 59));
    Save(Banner(QSize(617, 200), "谢谢您使用 Kavlo3", whole), "IDB_BITMAP7U", QSize(617, 200));
    DrawUserPane();
    DrawServerPane();
    DrawProxyPane();
    DrawPrintPanes();
    DrawSignIn();
    return 0;
}

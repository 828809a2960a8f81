#pragma once
// The maker's name in an about box, as a link that opens a new mail to the maker.
// TODO(K24): becomes CHyperLink of KavloControls, with its colours, hover and visited state,
// once those controls are on main. UI thread only.

#include <QLabel>
#include <QString>

#include <string>

// A label showing `text` that opens `mailto` (a "mailto:" URL) with the desktop's mailer.
inline QLabel* MakeMakerLink(QWidget* parent, const QString& text, const std::string& mailto)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromStdString(mailto).toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(true);
    return label;
}

/*
 * Joins an error's text and name, leaving out whichever is empty, and shows them in a message box.
 */
#include "ComError.h"

#include "platform/MessageBox.h"
#include "platform/qt/TextQt.h"

void ShowComError(QWidget* owner, const QString& name, const QString& text)
{
    const QString shown = text.isEmpty() ? name : name.isEmpty() ? text : text + "\n" + name;
    platform::ShowMessageBox(owner, platform::QStringToGbk(shown), "Kavlo 3",
                             platform::MB_OK | platform::MB_ICONERROR);
}

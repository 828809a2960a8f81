#include "companions/wizard/WizardChoice.h"

#include "platform/MessageBox.h"
#include "platform/Registry.h"

namespace kavlowizard {
namespace {

constexpr auto kHive = platform::Hive::CurrentUser;

void ShowError(QWidget* owner, std::string_view text)
{
    platform::ShowMessageBox(owner, text, kCaption, platform::MB_OK);
}

} // namespace

WizardChoice ReadWizardChoice(QWidget* owner)
{
    const bool existed = platform::RegKeyExists(kHive, kWizardKey);
    if (!platform::RegCreateKey(kHive, kWizardKey)) {
        ShowError(owner, "RegCreateKeyEx error!");
        return WizardChoice::Failed;
    }
    if (!existed || !platform::RegQueryValue(kHive, kWizardKey, kWizardValue)) {
        if (!platform::RegSetDWord(kHive, kWizardKey, kWizardValue, 0)) {
            ShowError(owner, "RegSetValueEx error!");
        }
        return WizardChoice::Show;
    }
    const std::optional<uint32_t> value = platform::RegGetDWord(kHive, kWizardKey, kWizardValue);
    if (!value) {
        platform::RegDeleteTree(kHive, kWizardKey);
        return WizardChoice::Show;
    }
    return *value == 0 ? WizardChoice::Show : WizardChoice::DontShow;
}

bool WriteDontShowWizard(QWidget* owner, bool dontShow)
{
    if (!platform::RegSetDWord(kHive, kWizardKey, kWizardValue, dontShow ? 1 : 0)) {
        ShowError(owner, "RegSetValueEx error!");
        return false;
    }
    return true;
}

} // namespace kavlowizard

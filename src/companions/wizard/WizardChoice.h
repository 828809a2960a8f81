#pragma once
// The stored choice not to show the wizard: the DWORD "DontshowWizard" in the key of the
// same name below the terminal's settings key, current user. 0 shows the wizard. Failures
// are shown in boxes (owner may be null).

#include <string_view>

class QWidget;

namespace kavlowizard {

constexpr std::string_view kWizardKey = "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard";
constexpr std::string_view kWizardValue = "DontshowWizard";
// The caption of the library's boxes.
constexpr std::string_view kCaption = "KavloWizard";

enum class WizardChoice { Show, DontShow, Failed };

// Opens the key (creating it), creates a missing value as 0, reads it. A value that cannot
// be read (not a DWORD) deletes the key and counts as Show, as the next start would find.
WizardChoice ReadWizardChoice(QWidget* owner);

// Writes 1 (don't show) or 0; false after "RegSetValueEx error!".
bool WriteDontShowWizard(QWidget* owner, bool dontShow);

} // namespace kavlowizard

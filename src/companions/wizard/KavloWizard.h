#pragma once
// Exports of the first-run wizard library KavloWizard: the terminal's getting-started
// wizard of eight pages and the user's choice not to see it again ("DontshowWizard" in the
// current user's registry). Bound by name, C linkage. UI thread only.

class QWidget;

#define KAVLOWIZARD_EXPORT __attribute__((visibility("default")))

extern "C" {

// True when the wizard is to be offered: "DontshowWizard" is 0 or missing (then written
// as 0). False after the box "RegCreateKeyEx error!" when the key cannot be opened.
KAVLOWIZARD_EXPORT bool ShouldShowWizard();

// Shows the wizard modally over `parent` (the caller's top-level window, may be null) and
// returns when it closes by Finish or Cancel.
KAVLOWIZARD_EXPORT void ShowWizard(QWidget* parent);

}

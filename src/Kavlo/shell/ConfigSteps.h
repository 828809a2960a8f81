#pragma once
// The start-up steps that hand the user record file to its keeper.

void DeleteConfigFileStep();
void ResetConfigIfLanguageChanged();
void CheckConfigVersionKey();

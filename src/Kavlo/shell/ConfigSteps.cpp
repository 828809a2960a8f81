#include "ConfigSteps.h"

#include "Kavlo/common/FileOpertor.h"
#include "Kavlo/common/MainIniFile.h"
#include "platform/Profile.h"

#include <cstdio>

void DeleteConfigFileStep()
{
    // TODO(K08): FileOpertor::DeleteConfigFile
    FileOpertor* file = FileOpertor::GetInstance();
    file->ResetToDefault();
    std::remove(file->GetFilePath().c_str());  // a failure is ignored
}

void ResetConfigIfLanguageChanged()
{
    // TODO(K08): FileOpertor::ResetIfLanguageChanged
    const int curLang = static_cast<int>(
        platform::GetPrivateProfileInt("MultiLanguage", "CurLang", 0, MainIniFilePath().c_str()));
    FileOpertor* file = FileOpertor::GetInstance();
    file->ResetToDefault();
    if (file->ReadLangInfo() != curLang) {
        DeleteConfigFileStep();
    }
}

void CheckConfigVersionKey()
{
    // TODO(K08): FileOpertor::CheckVersionKey, once the whole-configuration restore exists
}

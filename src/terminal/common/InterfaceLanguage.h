#pragma once
// The interface language of this process: the ini value CurLang of [MultiLanguage], which
// start-up reads once and sets here before any window exists. Readers (currency symbols,
// resource texts, host requests in the user's language) ask for it. Safe from any thread.

enum InterfaceLanguage : int {
    kLanguageSimplifiedChinese = 0,
    kLanguageTraditionalChinese = 1,
    kLanguageEnglish = 2,
};

// Any value other than 0, 1 or 2 is taken as 0.
void SetInterfaceLanguage(int curLang);

// 0 until start-up sets it.
InterfaceLanguage GetInterfaceLanguage();

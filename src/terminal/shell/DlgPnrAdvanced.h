#pragma once
// CDlgPnrAdvanced (template 296): the less common parameters of the back-office web sign-in,
// five texts set before and read after its modal run; OK trims the home page and the
// dispatch centre. UI thread only.

#include <QDialog>

#include <array>
#include <string>
#include <utility>

class QLineEdit;

class CDlgPnrAdvanced : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 296;
    static constexpr int kPostUrlEdit = 1018, kUserParamEdit = 1055, kPswParamEdit = 1056;
    static constexpr int kCenterUrlEdit = 1019, kDispUrlEdit = 1020;

    // The five texts (GBK).
    struct Texts {
        std::string postUrl, userParam, pswParam, centerUrl, dispUrl;
    };

    explicit CDlgPnrAdvanced(QWidget* parent = nullptr);
    void SetTexts(const Texts& texts);
    const Texts& GetTexts() const { return m_texts; }

    void accept() override;

private:
    QLineEdit* Edit(int id) const;
    // Each edit with the text it shows.
    std::array<std::pair<int, std::string*>, 5> Fields();
    Texts m_texts;
};

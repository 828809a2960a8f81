#pragma once
// CDlgDetailOrder: one order of the order query page in full (template 339, modeless): its
// seven head texts, its flight segments and its passengers. "确定", the close box and Escape
// only tell the notify window (message 1125); the page then destroys the dialog. UI thread only.

#include "terminal/web/OrderQueryData.h"

#include "platform/MessageTarget.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <string>
#include <vector>

class QTreeWidget;

class CDlgDetailOrder : public QDialog {
public:
    static constexpr unsigned kTemplateId = 339;
    static constexpr uint32_t kMsgDetailClosed = 1125;
    static constexpr int kFlightList = 1113;
    static constexpr int kPassengerList = 1111;
    // The edits of order number, PNR, booking party, office, state, ticket type and remark.
    static constexpr std::array<int, 7> kEdits = {1018, 1055, 1100, 1102, 1104, 1106, 1108};

    explicit CDlgDetailOrder(QWidget* parent = nullptr);

    void ShowOrder(const OrderRecord& order);
    void SetNotifyWnd(platform::TargetId target) { m_notify = target; }
    // The seven texts as shown (GBK).
    std::array<std::string, 7> Texts() const;
    QTreeWidget* FlightList() const { return m_flights; }
    QTreeWidget* PassengerList() const { return m_passengers; }

    void reject() override;  // Escape: as the close box
    void accept() override;  // OK

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Notify();
    void SetColumns();

    std::array<std::string, 7> m_texts;
    std::vector<SegmentRecord> m_segments;
    std::vector<PassengerRecord> m_passengerRecords;
    platform::TargetId m_notify = platform::kNoTarget;
    QTreeWidget* m_flights = nullptr;
    QTreeWidget* m_passengers = nullptr;
    QFont m_listFont;
    bool m_columnsSet = false;
};

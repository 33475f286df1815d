// The traffic window: every frame on the main and the second line, decoded,
// live. Non-modal and independent of the other windows; while it exists it
// is the tap's observer, and it stops listening when it is closed, so a
// closed window costs the links nothing.
#pragma once

#include "codec/UserPrompts.h"
#include "traffic/TrafficLog.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace kx {

class TTraffic : public QWidget {
    Q_OBJECT
public:
    static constexpr int DesignHeight = 658;

    // displayHeight: the height the program's windows scale by (658 is the
    // design size; a taller display enlarges the text in proportion).
    TTraffic(TrafficTap& tap, UserPrompts& prompts, int displayHeight, QWidget* parent = nullptr);
    ~TTraffic() override;

    TrafficLog& log() { return m_log; }
    QTableView* view() const { return m_view; }
    // Whether the list follows its end (false once the user scrolled up).
    bool following() const { return m_follow; }

    // Handlers, public for tests.
    void PauseBtClick();
    void ClearBtClick();
    void CopyBtClick();
    void SaveBtClick();
    void FilterChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void updateSummary();

    TrafficTap& m_tap;
    UserPrompts& m_prompts;
    TrafficLog m_log;
    QTableView* m_view = nullptr;
    QPushButton* m_pause = nullptr;
    QComboBox* m_link = nullptr;
    QSpinBox* m_station = nullptr;
    QCheckBox* m_errorsOnly = nullptr;
    QLabel* m_summary = nullptr;
    bool m_follow = true;
};

}  // namespace kx

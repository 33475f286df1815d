// The line a window that writes through the monitor's engine shows above its
// Back button: which controller its writes go to (the running job's, else
// the active slot's), kept current while the window is visible, so a slot
// selected in the monitor meanwhile is seen before anything is written.
#pragma once

#include <QLabel>

class QTimer;

namespace kx {

class MonitorLinkView;

class TargetLabel : public QLabel {
    Q_OBJECT
public:
    explicit TargetLabel(const MonitorLinkView& view, QWidget* parent = nullptr);
    void refresh();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    const MonitorLinkView& m_s;
    QTimer* m_timer;
};

}  // namespace kx

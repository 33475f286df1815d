// The recorder window: ten device slots sampled over the second link, the
// live strip chart, saving to a record file, and replay of record files with
// play, pause, stop and seeking. Shown modally from RECODER.
#pragma once

#include "recorder/ChartImage.h"
#include "line/SecondLink.h"
#include "codec/UserPrompts.h"
#include "recorder/RecordReplay.h"
#include "recorder/RecordWriter.h"
#include "recorder/RecorderChart.h"
#include "recorder/RecorderEngine.h"
#include "serial/Clock.h"

#include <QDialog>
#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace kx {

class ChartBox;

class TPRecord : public QDialog {
    Q_OBJECT
public:
    static QString Caption() { return QStringLiteral("Norvik KX Series Recorder Program"); }
    enum class ReplayState { Stopped, Playing, Paused };

    TPRecord(SecondLink& link, Clock& clock, UserPrompts& prompts, QWidget* parent = nullptr);
    ~TPRecord() override;

    // Handlers, named after their controls.
    void StartBtClick();
    void SaveBtClick();
    void RePlayBtClick();
    void PlayBtClick(int which);  // 0 play, 1 pause, 2 stop
    void TrackBarChange(int position);
    void LoopCntKeyUp(bool enter);
    void DisplayMdChange(int index);
    void BGColorChange(int index);
    void DevicePL0Click(int slot);
    void SampleTimeChange(int value);
    void Timer1Timer();

    RecorderEngine& engine() { return m_engine; }
    RecorderChart& chart() { return m_chart; }
    RecordReplay& replay() { return m_replay; }
    const ChartImage& chartImage() const { return m_image; }
    QTimer* timer1() const { return m_timer1; }
    bool saveArmed() const { return m_saveArmed; }
    ReplayState replayState() const { return m_replayState; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void layoutChart(QSize box);
    void setBackGnd(bool acquiring);
    void addressBoxColour(int slot, const QColor& c);
    void onSample(int n);
    void onStopped();
    void afterDrawing();
    void redraw();
    void seekNow();
    void endReplay();
    void setCounter(qint64 n);
    void setSaveButton(bool down);
    void setAddressBoxesEnabled(bool on);
    bool saveRunShown();
    std::array<int, rec::SlotCount> addressesFromBoxes() const;

    SecondLink& m_link;
    UserPrompts& m_prompts;
    SampleStore m_store;
    RecorderEngine m_engine;
    RecorderChart m_chart;
    RecordReplay m_replay;
    RecordWriter m_writer;
    ChartImage m_image;

    bool m_saveArmed = false;
    bool m_saveFileUsed = false;
    QString m_savePath;
    ReplayState m_replayState = ReplayState::Stopped;
    bool m_replayRunning = false;
    bool m_seekPending = false;
    bool m_inReplayMode = false;
    bool m_settingTrack = false;
    // A stopped run's curves are on the chart: a resize waits for the next
    // start or replay instead of wiping them.
    bool m_runOnScreen = false;
    // Every record of the run shown (the rings hold only what fits the
    // chart), so Save after a run can write all of it; whether the run's
    // armed file already holds it whole.
    std::vector<SampleRecordData> m_runRecords;
    RecordHeader m_runHeader;
    bool m_runInFile = false;
    // The error of the sample being taken, shown beside its time once it
    // completes; "" when its exchanges went well.
    QString m_sampleError;

    QFrame* m_backGnd = nullptr;
    QPushButton* m_startBt = nullptr;
    QPushButton* m_saveBt = nullptr;
    QPushButton* m_replayBt = nullptr;
    QPushButton* m_exitBt = nullptr;
    QFrame* m_playPl = nullptr;
    QPushButton* m_playBt = nullptr;
    QPushButton* m_pauseBt = nullptr;
    QPushButton* m_stopBt = nullptr;
    QSlider* m_trackBar = nullptr;
    QLineEdit* m_loopCnt = nullptr;
    QComboBox* m_displayMd = nullptr;
    QLineEdit* m_maxScale = nullptr;
    QLineEdit* m_minScale = nullptr;
    QComboBox* m_bgColor = nullptr;
    QSpinBox* m_sampleTime = nullptr;
    QLabel* m_sampleEdit = nullptr;
    QLabel* m_errMess = nullptr;
    QFrame* m_comAddrPl = nullptr;
    ChartBox* m_chartBox = nullptr;
    std::array<QPushButton*, rec::SlotCount> m_devicePl {};
    std::array<QSpinBox*, rec::SlotCount> m_comAddr {};
    std::array<QLabel*, rec::SlotCount> m_pv {};
    QTimer* m_timer1 = nullptr;
};

}  // namespace kx

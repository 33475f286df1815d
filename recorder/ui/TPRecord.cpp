/*
 * Runs the recorder's window, which either acquires live samples through m_engine or plays a
 * record file through m_replay. Both fill the same slots and store, and m_chart draws from these
 * into m_image, which the chart box shows. Live results come back as engine signals: a completed
 * sample goes to onSample(), the end of a run to onStopped(). One timer serves the polling tick,
 * the delayed seek and the replay step, so whoever starts it must leave the flags saying which job
 * is meant. Acquiring, m_inReplayMode and m_runOnScreen together decide whether the chart may be
 * laid out anew.
 */
#include "TPRecord.h"

#include "ChartBox.h"
#include "codec/Messages.h"
#include "codec/ui/DisplayScale.h"
#include "codec/ui/JumpSlider.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

namespace {
const QColor Lime(0, 255, 0), Red(255, 0, 0), Silver(192, 192, 192);
// Stands in a PV box from a failed exchange until the next drawing, when afterDrawing() writes the
// chart's texts over it.
const QString FailedPv = QStringLiteral("----");

// Sets three palette roles because widgets paint their background from different ones: a frame
// from Window, a spin box from Base. Without autoFillBackground a plain frame would not paint its
// Window colour at all.
void SetBackground(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// LoopCnt: Enter seeks at once, any other key a little later.
class LoopCntFilter : public QObject {
public:
    // The window is the filter's parent and frees it, since installEventFilter() takes no
    // ownership.
    LoopCntFilter(TPRecord* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Looks at the release and not the press, so the box already holds the typed character
        // when the window reads it. The event is passed on, and the line edit goes on handling it
        // as usual.
        if (e->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            m_owner->LoopCntKeyUp(key == Qt::Key_Return || key == Qt::Key_Enter);
        }
        return QObject::eventFilter(o, e);
    }

private:
    TPRecord* m_owner;
};
}  // namespace

// Engine, chart and replay get the same slot array and store by reference, so whatever either
// source stores is what the chart draws, and hiding a slot works alike for both.
TPRecord::TPRecord(SecondLink& link, Clock& clock, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_link(link), m_prompts(prompts), m_engine(link, clock, m_store),
      m_chart(m_store, m_engine.Slots), m_replay(m_engine.Slots, m_store, m_chart)
{
    setObjectName(QStringLiteral("PRecord"));
    setWindowTitle(Caption());
    m_chart.setCanvas(&m_image);
    buildControls();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may be off by about 5 percent, which is 25 ms on the shortest period of 500
    // ms.
    m_timer1->setTimerType(Qt::PreciseTimer);
    connect(m_timer1, &QTimer::timeout, this, &TPRecord::Timer1Timer);

    // The text is kept as well as shown, because the completed sample writes its time over the
    // label; onSample() then adds the kept text behind the time. The empty text sent at the start
    // of a run clears both.
    connect(&m_engine, &RecorderEngine::errorText, this, [this](const QString& t) {
        m_sampleError = t;
        m_errMess->setText(t);
    });
    // A slot whose exchange failed has no current reading until it answers:
    // its box must not go on showing the last one as if it were.
    connect(&m_engine, &RecorderEngine::exchangeFailed, this, [this](int s) { m_pv[s]->setText(FailedPv); });
    // Red marks a slot the engine gave up on; it stays until the next start or replay colours the
    // boxes again.
    connect(&m_engine, &RecorderEngine::slotDropped, this, [this](int s) { addressBoxColour(s, Red); });
    connect(&m_engine, &RecorderEngine::sampleCompleted, this, &TPRecord::onSample);
    connect(&m_engine, &RecorderEngine::counterChanged, this, [this](int n) { setCounter(n); });
    connect(&m_engine, &RecorderEngine::stopped, this, &TPRecord::onStopped);
    // The file lacks at least the record that could not be written, so the run counts as unsaved.
    // m_runRecords already has that sample, since sampleCompleted comes before fileError, and Save
    // can write the run elsewhere.
    connect(&m_engine, &RecorderEngine::fileError, this, [this](const QString& t) {
        m_runInFile = false;
        m_prompts.error(t);
    });
    connect(&m_engine, &RecorderEngine::portLost, this, [this](const QString& t) {
        m_errMess->setText(t);
        m_prompts.error(t);
    });
    // The writer stays attached for the window's whole life. Whether a run is recorded depends on
    // the writer being open, which the engine asks at the end of each sample.
    m_engine.setRecordWriter(&m_writer);
    // Comes last because it needs the chart box made by buildControls() and the canvas set above.
    // The size is the box's own size hint and serves until the window is shown.
    layoutChart(QSize(795, 365));
}

TPRecord::~TPRecord()
{
    // Blocked before stop(), whose stopped signal would otherwise run onStopped() on a window that
    // is being torn down.
    m_engine.blockSignals(true);
    if (m_engine.Acquiring)
        m_engine.stop();
}

void TPRecord::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);

    // First row: start, save, replay and its player, exit.
    auto* top = new QHBoxLayout;
    m_backGnd = new QFrame(this);
    m_backGnd->setObjectName(QStringLiteral("BackGndP"));
    auto* bg = new QHBoxLayout(m_backGnd);
    bg->setContentsMargins(4, 4, 4, 4);
    m_startBt = new QPushButton(QStringLiteral("開始"), m_backGnd);
    m_startBt->setObjectName(QStringLiteral("StartBt"));
    m_startBt->setMinimumWidth(90);
    bg->addWidget(m_startBt);
    // Can be called only once m_startBt exists, because it sets that button's tool tip too.
    setBackGnd(false);
    top->addWidget(m_backGnd);

    m_saveBt = new QPushButton(QStringLiteral("Save"), this);
    m_saveBt->setObjectName(QStringLiteral("SaveBt"));
    m_saveBt->setCheckable(true);
    m_saveBt->setToolTip(QStringLiteral("Save recording data"));
    m_replayBt = new QPushButton(QStringLiteral("Replay"), this);
    m_replayBt->setObjectName(QStringLiteral("RePlayBt"));
    m_replayBt->setCheckable(true);
    m_replayBt->setToolTip(QStringLiteral("顯示記錄資料"));
    top->addWidget(m_saveBt);
    top->addWidget(m_replayBt);

    m_playPl = new QFrame(this);
    m_playPl->setObjectName(QStringLiteral("PlayPL"));
    auto* play = new QHBoxLayout(m_playPl);
    play->setContentsMargins(0, 0, 0, 0);
    m_playBt = new QPushButton(QStringLiteral("▶ Play"), m_playPl);
    m_playBt->setObjectName(QStringLiteral("PlayBt"));
    m_pauseBt = new QPushButton(QStringLiteral("❚❚ Pause"), m_playPl);
    m_pauseBt->setObjectName(QStringLiteral("PauseBt"));
    m_stopBt = new QPushButton(QStringLiteral("■ Stop"), m_playPl);
    m_stopBt->setObjectName(QStringLiteral("StopBt"));
    m_trackBar = new JumpSlider(Qt::Horizontal, m_playPl);
    m_trackBar->setObjectName(QStringLiteral("TrackBar"));
    m_trackBar->setMinimumWidth(200);
    play->addWidget(m_playBt);
    play->addWidget(m_pauseBt);
    play->addWidget(m_stopBt);
    play->addWidget(m_trackBar, 1);
    m_pauseBt->setEnabled(false);
    m_stopBt->setEnabled(false);
    m_playPl->hide();
    top->addWidget(m_playPl, 1);
    top->addStretch();
    m_exitBt = new QPushButton(QStringLiteral("Exit"), this);
    m_exitBt->setObjectName(QStringLiteral("ExitBt3"));
    m_exitBt->setToolTip(QStringLiteral("Exit this window"));
    top->addWidget(m_exitBt);
    root->addLayout(top);

    // Second row: period, sample counter, scale and background.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sample time (s)"), this));
    m_sampleTime = new QSpinBox(this);
    m_sampleTime->setObjectName(QStringLiteral("SampleTime"));
    // 0 stands for half a second: the engine's periodMs() turns it into 500, and
    // SampleTimeChange() then shows the "0.5" label beside the box.
    m_sampleTime->setRange(0, 99);
    m_sampleTime->setValue(1);
    row->addWidget(m_sampleTime);
    m_sampleEdit = new QLabel(QStringLiteral("0.5"), this);
    m_sampleEdit->setObjectName(QStringLiteral("SampleEdit"));
    m_sampleEdit->hide();
    row->addWidget(m_sampleEdit);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Sample"), this));
    m_loopCnt = new QLineEdit(rec::CounterAtStart, this);
    m_loopCnt->setObjectName(QStringLiteral("LoopCnt"));
    m_loopCnt->setMaximumWidth(100);
    // Disabled outside replay, where the box only displays the count; in replay it is also the
    // place to type a sample to seek to.
    m_loopCnt->setEnabled(false);
    m_loopCnt->installEventFilter(new LoopCntFilter(this));
    row->addWidget(m_loopCnt);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Scale"), this));
    m_displayMd = new QComboBox(this);
    m_displayMd->setObjectName(QStringLiteral("DisplayMd"));
    m_displayMd->addItems({QStringLiteral("Auto"), QStringLiteral("Fix")});
    row->addWidget(m_displayMd);
    row->addWidget(new QLabel(QStringLiteral("Max"), this));
    m_maxScale = new QLineEdit(QStringLiteral("100"), this);
    m_maxScale->setObjectName(QStringLiteral("MaxScale"));
    m_maxScale->setMaxLength(6);
    m_maxScale->setMaximumWidth(70);
    m_maxScale->setEnabled(false);
    row->addWidget(m_maxScale);
    row->addWidget(new QLabel(QStringLiteral("Min"), this));
    m_minScale = new QLineEdit(QStringLiteral("0"), this);
    m_minScale->setObjectName(QStringLiteral("MinScale"));
    m_minScale->setMaxLength(6);
    m_minScale->setMaximumWidth(70);
    m_minScale->setEnabled(false);
    row->addWidget(m_minScale);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Background"), this));
    m_bgColor = new QComboBox(this);
    m_bgColor->setObjectName(QStringLiteral("BGColor"));
    for (int i = 0; i < 16; ++i) {
        QPixmap swatch(14, 14);
        swatch.fill(QColor::fromRgb(rec::StandardColours[i]));
        m_bgColor->addItem(QIcon(swatch), rec::StandardColourName(i));
    }
    // White, the same colour the chart starts with. Nothing passes this first choice on to the
    // chart, so the two defaults have to agree.
    m_bgColor->setCurrentIndex(15);
    row->addWidget(m_bgColor);
    row->addStretch();
    root->addLayout(row);

    // The chart over the whole width, the ten device slots below it.
    m_chartBox = new ChartBox(m_image, this);
    root->addWidget(m_chartBox, 1);
    m_comAddrPl = new QFrame(this);
    m_comAddrPl->setObjectName(QStringLiteral("ComAddrPL"));
    auto* grid = new QGridLayout(m_comAddrPl);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    for (int i = 0; i < rec::SlotCount; ++i) {
        auto* panel = new QPushButton(rec::SlotCaption(i), m_comAddrPl);
        panel->setObjectName(QStringLiteral("DevicePL%1").arg(i));
        const QColor c = QColor::fromRgb(rec::SlotColours[i]);
        // Text is black only on pens with an HSL lightness above 150: 0xA6CAF0 has (240 + 166) / 2
        // = 203 and gets black, 0x808080 has 128 and gets white.
        panel->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid #606060;"
                                            " padding: 3px 6px; }")
                                 .arg(c.name(), c.lightness() > 150 ? QStringLiteral("black") : QStringLiteral("white")));
        panel->setToolTip(QStringLiteral("Show or hide this curve"));
        auto* spin = new QSpinBox(m_comAddrPl);
        spin->setObjectName(QStringLiteral("ComAddr%1").arg(i));
        // 247 is the highest Modbus station address, and it survives the cast to uint8_t when the
        // record header is filled.
        spin->setRange(0, 247);
        spin->setValue(i == 0 ? 1 : 0);
        spin->setToolTip(QStringLiteral("Station address (0: not sampled)"));
        SetBackground(spin, Qt::white);
        auto* pv = new QLabel(m_comAddrPl);
        pv->setObjectName(QStringLiteral("PV%1").arg(i));
        pv->setMinimumWidth(58);
        pv->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pv->setFrameShape(QFrame::Panel);
        pv->setFrameShadow(QFrame::Sunken);
        QFont f = pv->font();
        f.setBold(true);
        pv->setFont(f);
        // Two rows of five slots, each slot three grid columns wide: slot 7 lands in row 1 at
        // columns 6, 7 and 8.
        const int r = i / 5, col = (i % 5) * 3;
        grid->addWidget(panel, r, col);
        grid->addWidget(spin, r, col + 1);
        grid->addWidget(pv, r, col + 2);
        m_devicePl[i] = panel;
        m_comAddr[i] = spin;
        m_pv[i] = pv;
        connect(panel, &QPushButton::clicked, this, [this, i] { DevicePL0Click(i); });
    }
    root->addWidget(m_comAddrPl);
    root->addStretch();

    m_errMess = new QLabel(this);
    m_errMess->setObjectName(QStringLiteral("ErrMess"));
    m_errMess->setMinimumHeight(20);
    root->addWidget(m_errMess);

    connect(m_startBt, &QPushButton::clicked, this, &TPRecord::StartBtClick);
    connect(m_saveBt, &QPushButton::clicked, this, &TPRecord::SaveBtClick);
    connect(m_replayBt, &QPushButton::clicked, this, &TPRecord::RePlayBtClick);
    connect(m_exitBt, &QPushButton::clicked, this, &QDialog::close);
    connect(m_playBt, &QPushButton::clicked, this, [this] { PlayBtClick(0); });
    connect(m_pauseBt, &QPushButton::clicked, this, [this] { PlayBtClick(1); });
    connect(m_stopBt, &QPushButton::clicked, this, [this] { PlayBtClick(2); });
    // valueChanged also fires when the code moves the slider. m_settingTrack marks those moves,
    // which would otherwise be taken for the user's and start another seek.
    connect(m_trackBar, &QSlider::valueChanged, this, [this](int v) {
        if (!m_settingTrack)
            TrackBarChange(v);
    });
    // activated fires for the user's choice but not for setCurrentIndex(), so afterDrawing() has
    // to call DisplayMdChange() itself after switching the box back.
    connect(m_displayMd, &QComboBox::activated, this, &TPRecord::DisplayMdChange);
    connect(m_bgColor, &QComboBox::activated, this, &TPRecord::BGColorChange);
    connect(m_sampleTime, &QSpinBox::valueChanged, this, &TPRecord::SampleTimeChange);
    // textEdited leaves out setText(), so the automatic limits that afterDrawing() writes into the
    // boxes are not fed back to the chart as typed ones.
    connect(m_maxScale, &QLineEdit::textEdited, this, [this](const QString& t) { m_chart.MaxScaleText = t; });
    connect(m_minScale, &QLineEdit::textEdited, this, [this](const QString& t) { m_chart.MinScaleText = t; });
    connect(m_chartBox, &ChartBox::resized, this, &TPRecord::layoutChart);
    // The text grows with the screen as the main window's does; the chart
    // follows the box it gets.
    ScaleForItsScreen(this);
}

void TPRecord::layoutChart(QSize box)
{
    // The points across fix where each sample sits in the rings: they change
    // only while nothing is being shown.
    if (m_engine.Acquiring || m_inReplayMode || m_runOnScreen)
        return;
    // Width-bound when the chart the width allows fits the height. Asked
    // this way (not by comparing the two scaled sizes), a box already capped
    // to that chart's height stays width-bound: the rounding of the scaled
    // sizes would otherwise flip it back and leave an empty band.
    const int byWidth = box.width() * 600 / 795;
    const bool widthBound = ChartGeometry::ForHeight(byWidth).H <= box.height();
    // Both directions scale from the 795 x 365 box, which counts as 600: a width of 1590 gives
    // 1200, and so does a height of 730 when the height is the limit. A very small box still gets
    // 300.
    const int h = std::max(300, widthBound ? byWidth : box.height() * 600 / 365);
    ChartGeometry g = ChartGeometry::ForHeight(h);
    // Held by the height, the chart still takes the box's whole width: the
    // plot runs on to the right (as far as the sample rings reach).
    if (const int spare = box.width() - g.W; !widthBound && spare > 0) {
        // The whole spare width goes to W, but the right edge of the plot stops RingSize points
        // after x0. The store has 1800 positions, and a wider plot would have more columns than
        // samples it can keep.
        g.W += spare;
        g.xr = std::min(g.xr + spare, g.x0 + SampleStore::RingSize);
    }
    // No empty band below a chart that the width limits: the device slots
    // follow right under it.
    m_chartBox->setMaximumHeight(widthBound ? std::max(g.H, m_chartBox->minimumSizeHint().height()) : QWIDGETSIZE_MAX);
    m_chart.setGeometry(g);
    m_image.resize(g.W, g.H);
    m_chart.clearChart();
    m_chartBox->update();
}

void TPRecord::setBackGnd(bool acquiring)
{
    SetBackground(m_backGnd, acquiring ? Red : Lime);
    m_startBt->setToolTip(acquiring ? msg::MsgEndAcquire : msg::MsgStartAcquire);
}

void TPRecord::addressBoxColour(int slot, const QColor& c)
{
    SetBackground(m_comAddr[slot], c);
}

std::array<int, rec::SlotCount> TPRecord::addressesFromBoxes() const
{
    std::array<int, rec::SlotCount> a {};
    for (int i = 0; i < rec::SlotCount; ++i)
        a[i] = m_comAddr[i]->value();
    return a;
}

void TPRecord::setAddressBoxesEnabled(bool on)
{
    // The device panels stay usable: they show and hide curves at any time.
    for (QSpinBox* spin : m_comAddr)
        spin->setEnabled(on);
}

void TPRecord::setCounter(qint64 n)
{
    m_loopCnt->setText(rec::CounterText(int(n)));
}

void TPRecord::setSaveButton(bool down)
{
    // setChecked() raises toggled and not clicked, so SaveBtClick() is not entered again.
    m_saveBt->setChecked(down);
}

// Starts or ends a run. When ending, the controls are not touched here: the engine's stop()
// signals onStopped(), which puts them back, so a run that ends by itself through dropped slots or
// a lost port leaves the window in the same state.
void TPRecord::StartBtClick()
{
    if (m_engine.Acquiring) {
        m_engine.stop();
        return;
    }
    // Read once, so the file's header, the header kept for a later save and the engine all work
    // with the same addresses.
    const std::array<int, rec::SlotCount> addresses = addressesFromBoxes();
    // Tested before the file is created: a start with nothing to sample must not touch the file
    // chosen for saving.
    if (std::all_of(addresses.begin(), addresses.end(), [](int a) { return a == 0; }))
        return;
    // Save stays armed from run to run with the same path. m_saveFileUsed tells that an earlier
    // run already went into that file, so starting again asks before overwriting it; refusing
    // disarms Save and gives up the start.
    if (m_saveArmed && !m_writer.isOpen()) {
        if (m_saveFileUsed
            && !m_prompts.confirm(msg::MsgOverwriteFile + QFileInfo(m_savePath).fileName())) {
            m_saveArmed = false;
            setSaveButton(false);
            return;
        }
        RecordHeader header;
        for (int i = 0; i < rec::SlotCount; ++i)
            header.addresses[i] = uint8_t(addresses[i]);
        header.sampleTime = m_sampleTime->value();
        // The file has to be open with its header before the engine starts, which appends to it
        // from the first completed sample on. If it cannot be created, no run begins.
        if (!m_writer.create(m_savePath, header)) {
            m_prompts.error(m_writer.errorText());
            return;
        }
        m_saveFileUsed = true;
    }
    m_runInFile = m_writer.isOpen();
    // The previous run's records are dropped here and not when it stopped, so that run could be
    // saved right up to this start.
    m_runRecords.clear();
    m_sampleError.clear();
    // A copy for saveRunShown(): the address boxes and the period become editable again after the
    // run, and by then may no longer describe it.
    for (int i = 0; i < rec::SlotCount; ++i)
        m_runHeader.addresses[i] = uint8_t(addresses[i]);
    m_runHeader.sampleTime = m_sampleTime->value();
    // A resize since the last run takes effect now, on an empty chart.
    m_runOnScreen = false;
    layoutChart(m_chartBox->size());
    // The engine sends the first request within this call. A start that fails emits no stopped
    // signal, and since the controls have not been switched over yet, closing the writer is all
    // there is to undo.
    const auto result = m_engine.start(addresses, m_sampleTime->value());
    if (result != RecorderEngine::StartResult::Started) {
        m_writer.close();
        if (result == RecorderEngine::StartResult::PortError)
            m_prompts.error(m_engine.portError());
        return;
    }
    setBackGnd(true);
    m_startBt->setText(msg::TxtStop);
    // White for a slot whose curve is drawn, silver for a hidden one; this also removes the red of
    // slots dropped in an earlier run.
    for (int i = 0; i < rec::SlotCount; ++i)
        addressBoxColour(i, m_engine.Slots[i].Shown ? QColor(Qt::white) : Silver);
    // A change of period, scale mode or save state in mid-run would no longer match what the
    // engine and the file were started with; onStopped() enables these again.
    for (QWidget* w : std::initializer_list<QWidget*> {m_maxScale, m_minScale, m_displayMd, m_saveBt, m_replayBt,
                                                      m_sampleTime})
        w->setEnabled(false);
    setAddressBoxesEnabled(false);
    setCounter(0);
    m_loopCnt->setText(rec::CounterAtStart);
    m_chartBox->update();
    // The first request is already out, so the first tick comes one full period later. Within a
    // cycle the engine goes from slot to slot on the replies, without waiting for this timer.
    m_timer1->start(m_engine.periodMs());
}

// Reached for every end of a run, whether by the button, a lost port, a file error or the last
// slot being dropped.
void TPRecord::onStopped()
{
    m_timer1->stop();
    // With at least one completed sample the chart is worth keeping: the flag stops layoutChart()
    // from clearing it on a resize, and lets Save write the run afterwards.
    m_runOnScreen = m_engine.SampleCounter > 0;
    setBackGnd(false);
    m_startBt->setText(msg::TxtStart);
    for (QWidget* w : std::initializer_list<QWidget*> {m_saveBt, m_replayBt, m_sampleTime, m_displayMd})
        w->setEnabled(true);
    setAddressBoxesEnabled(true);
    // The limits can be typed only with the fixed scale; with the automatic one the boxes are
    // outputs.
    m_maxScale->setEnabled(!m_chart.AutoScale);
    m_minScale->setEnabled(!m_chart.AutoScale);
}

void TPRecord::onSample(int n)
{
    // Takes lastRecord() and not SampleRecord, which the engine has already emptied by now when a
    // file is open.
    m_runRecords.push_back(m_engine.lastRecord());
    m_chart.chartUpdate(n);
    afterDrawing();
    // The time of the sample, and the failure it waited out if there was
    // one: an error stays in view only as long as it is news.
    if (m_chart.anyShownAndSampled() && !m_sampleError.isEmpty())
        m_errMess->setText(m_chart.TimeText + QStringLiteral("  (") + m_sampleError + QLatin1Char(')'));
    m_sampleError.clear();
}

// Copies what the chart worked out while drawing to the controls: values, time and scale limits.
// It therefore has to follow each drawing, live, replayed or redrawn.
void TPRecord::afterDrawing()
{
    for (int i = 0; i < rec::SlotCount; ++i)
        m_pv[i]->setText(m_chart.PvText[i]);
    if (!m_chart.TimeText.isEmpty() && (m_engine.Acquiring || m_inReplayMode))
        m_errMess->setText(m_chart.TimeText);
    // The chart sets this flag when the typed limits were unusable. It is taken back first so that
    // it acts once; DisplayMdChange() then turns AutoScale on, and the block below already shows
    // the automatic limits.
    if (m_chart.FellBackToAuto) {
        m_chart.FellBackToAuto = false;
        m_displayMd->setCurrentIndex(0);
        DisplayMdChange(0);
    }
    if (m_chart.AutoScale) {
        m_maxScale->setText(m_chart.MaxScaleText);
        m_minScale->setText(m_chart.MinScaleText);
    }
    m_chartBox->update();
}

void TPRecord::redraw()
{
    // The counters hold the number of samples taken, so the newest sample is one less: a count of
    // 120 redraws up to sample 119. A count of 0 gives -1 and an empty chart.
    const qint64 last = (m_inReplayMode ? m_replay.SampleCounter : m_engine.SampleCounter) - 1;
    if (m_chart.anyShownAndSampled() && last >= 0)
        m_chart.redrawHistory(int(last));
    else
        m_chart.clearChart();
    afterDrawing();
}

// The jobs are tried in a fixed order. Acquisition comes first and keeps the timer running, a
// pending seek fires once and stops it, and what remains is a replay step for each tick while
// m_replayRunning is set.
void TPRecord::Timer1Timer()
{
    if (m_engine.Acquiring) {
        m_engine.timerTick();
        return;
    }
    if (m_seekPending) {
        m_timer1->stop();
        m_seekPending = false;
        seekNow();
        return;
    }
    if (!m_replayRunning)
        return;
    const bool more = m_replay.playOne();
    afterDrawing();
    // When there is nothing more to play, counter and slider go to the record count, the right end
    // of the slider's range, before endReplay() frees the controls.
    const qint64 shown = more ? m_replay.SampleCounter : m_replay.recordCount();
    setCounter(shown);
    m_settingTrack = true;
    m_trackBar->setValue(int(shown));
    m_settingTrack = false;
    if (!more)
        endReplay();
}

// Shared by the end of the file and the Stop button. It leaves the replay position alone, so after
// the last record the final picture and count stay.
void TPRecord::endReplay()
{
    m_timer1->stop();
    m_replayRunning = false;
    m_replayState = ReplayState::Stopped;
    for (QWidget* w : std::initializer_list<QWidget*> {m_trackBar, m_replayBt, m_loopCnt, m_playBt})
        w->setEnabled(true);
    m_pauseBt->setEnabled(false);
    m_stopBt->setEnabled(false);
}

void TPRecord::SaveBtClick()
{
    // The button is checkable and Qt has toggled it before this slot runs, so unchecked here means
    // the user released it. An armed Save is disarmed whichever state the button has.
    if (m_saveArmed || !m_saveBt->isChecked()) {
        m_saveArmed = false;
        setSaveButton(false);
        return;
    }
    // Pressed after a run that no file holds whole: that run is what is
    // saved. Before a run (or once the run is in a file) it arms saving for
    // the next one.
    if (!m_engine.Acquiring && !m_inReplayMode && m_runOnScreen && !m_runInFile && !m_runRecords.empty()) {
        saveRunShown();
        setSaveButton(false);
        return;
    }
    const QString path = m_prompts.saveFileName(msg::TxtRecFilter);
    // Nothing is written yet: the path is only remembered, and StartBtClick() creates the file. An
    // existing file is asked about now, which is why m_saveFileUsed starts as false and the first
    // run does not ask again.
    if (path.isEmpty()
        || (QFileInfo::exists(path) && !m_prompts.confirm(msg::MsgOverwriteFile + QFileInfo(path).fileName()))) {
        setSaveButton(false);
        return;
    }
    m_savePath = path;
    m_saveArmed = true;
    m_saveFileUsed = false;
    setSaveButton(true);
}

// Writes the finished run from memory with the header kept at its start. Returns false when the
// user backs out or the file cannot be written; m_runInFile then stays as it was, and Save can be
// pressed again for the same run.
bool TPRecord::saveRunShown()
{
    const QString path = m_prompts.saveFileName(msg::TxtRecFilter);
    if (path.isEmpty()
        || (QFileInfo::exists(path) && !m_prompts.confirm(msg::MsgOverwriteFile + QFileInfo(path).fileName())))
        return false;
    RecordWriter writer;
    bool ok = writer.create(path, m_runHeader);
    // Stops at the first record that fails, as any later one would leave a gap in the file.
    for (size_t i = 0; ok && i < m_runRecords.size(); ++i)
        ok = writer.append(m_runRecords[i]);
    writer.close();
    if (!ok) {
        m_prompts.error(writer.errorText());
        return false;
    }
    m_runInFile = true;
    m_errMess->setText(QStringLiteral("%1 samples saved to %2").arg(m_runRecords.size()).arg(QFileInfo(path).fileName()));
    return true;
}

// Enters replay when the button went down and leaves it when it came up. Each way out before
// replay mode begins has to lift the button again, or the next click would be taken for leaving.
void TPRecord::RePlayBtClick()
{
    if (!m_replayBt->isChecked()) {
        m_inReplayMode = false;
        m_replay.close();
        m_playPl->hide();
        m_backGnd->show();
        m_saveBt->setEnabled(true);
        m_sampleTime->setEnabled(true);
        setAddressBoxesEnabled(true);
        m_loopCnt->setEnabled(false);
        // A delayed seek may still be waiting; it must not fire on the replay file just closed.
        m_timer1->stop();
        m_seekPending = false;
        return;
    }
    m_writer.close();
    // An armed Save does not outlive the switch to replay, so the next live run is not written to
    // a file chosen before it.
    if (m_saveBt->isChecked()) {
        setSaveButton(false);
        m_saveArmed = false;
    }
    m_link.close();
    for (QLabel* pv : m_pv)
        pv->clear();
    const QString path = m_prompts.openFileName(msg::TxtRecFilter);
    if (path.isEmpty()) {
        m_replayBt->setChecked(false);
        return;
    }
    const bool opened = m_replay.open(path);
    // A file with room for records but not one that ends as a record must
    // has nothing to replay: refused like one that cannot be read.
    if (!opened || (m_replay.recordCount() == 0 && !m_replay.notice().isEmpty())) {
        m_prompts.message(msg::MsgFileOpenError + QStringLiteral("\n")
                              + (opened ? m_replay.notice() : m_replay.errorText()),
                          msg::CapFileError);
        m_replay.close();
        m_replayBt->setChecked(false);
        return;
    }
    if (!m_replay.notice().isEmpty())
        m_prompts.message(m_replay.notice());
    // layoutChart() returns early while a run is on screen or replay is on. The first flag is
    // therefore dropped before the call and m_inReplayMode set only after it, so the replay starts
    // with a plot fitted to the box.
    m_runOnScreen = false;
    layoutChart(m_chartBox->size());
    m_inReplayMode = true;
    m_settingTrack = true;
    // Positions count records already shown, so 100 records give 0 to 100, with 0 before the first
    // one. The slider works in int, hence the upper bound.
    m_trackBar->setRange(0, int(std::min<qint64>(m_replay.recordCount(), INT32_MAX)));
    m_trackBar->setValue(0);
    m_settingTrack = false;
    m_loopCnt->setEnabled(true);
    m_loopCnt->setText(rec::CounterAtStart);
    // The boxes have to carry the file's addresses not just for show: DevicePL0Click() copies them
    // into the slots.
    for (int i = 0; i < rec::SlotCount; ++i) {
        m_comAddr[i]->setValue(m_replay.header().addresses[i]);
        addressBoxColour(i, Qt::white);
    }
    m_sampleTime->setValue(m_replay.header().sampleTime);
    m_sampleTime->setEnabled(false);
    setAddressBoxesEnabled(false);
    m_chart.clearChart();
    m_chartBox->update();
    m_playPl->show();
    m_backGnd->hide();
    m_saveBt->setEnabled(false);
    m_replayState = ReplayState::Stopped;
    m_playBt->setEnabled(true);
    m_pauseBt->setEnabled(false);
    m_stopBt->setEnabled(false);
}

// which is 0 for Play, 1 for Pause and anything else for Stop.
void TPRecord::PlayBtClick(int which)
{
    if (!m_inReplayMode)
        return;
    if (which == 0) {
        m_replayState = ReplayState::Playing;
        for (QWidget* w : std::initializer_list<QWidget*> {m_trackBar, m_replayBt, m_loopCnt, m_playBt})
            w->setEnabled(false);
        m_pauseBt->setEnabled(true);
        m_stopBt->setEnabled(true);
        // A waiting seek would win over the replay step in Timer1Timer() and stop the timer that
        // is about to drive the playing.
        m_seekPending = false;
        if (m_chart.anyShownAndSampled()) {
            m_replayRunning = true;
            // One record per tick, so at most 50 a second, whatever period the file was recorded
            // with.
            m_timer1->start(20);
        }
    } else if (which == 1) {
        // Pausing stops the timer but keeps the position. Slider and counter are opened for
        // seeking, which TrackBarChange() and LoopCntKeyUp() refuse while playing.
        m_replayState = ReplayState::Paused;
        for (QWidget* w : std::initializer_list<QWidget*> {m_trackBar, m_loopCnt, m_playBt})
            w->setEnabled(true);
        m_pauseBt->setEnabled(false);
        m_timer1->stop();
    } else {
        // endReplay() does not rewind, so stopping by hand sets the position, the counter text and
        // the slider back to the beginning here.
        endReplay();
        m_replay.SampleCounter = 0;
        m_replay.restoreAddresses();
        m_loopCnt->setText(rec::CounterAtStart);
        m_settingTrack = true;
        m_trackBar->setValue(0);
        m_settingTrack = false;
    }
}

void TPRecord::TrackBarChange(int position)
{
    if (!m_inReplayMode || m_replayState == ReplayState::Playing)
        return;
    // The target travels through the counter box: seekNow() reads its text, whether it came from
    // the slider or was typed.
    m_loopCnt->setText(rec::CounterText(position));
    // Setting the interval of a running timer starts it afresh, so each move puts the seek off:
    // moves at 0, 0.4 and 0.9 s lead to one seek at 1.9 s. A timer at rest has to be started
    // below.
    m_timer1->setInterval(1000);
    if (!m_seekPending) {
        m_seekPending = true;
        m_timer1->start();
    }
}

void TPRecord::LoopCntKeyUp(bool enter)
{
    if (!m_inReplayMode || m_replayState == ReplayState::Playing)
        return;
    if (enter) {
        m_seekPending = false;
        m_timer1->stop();
        seekNow();
        return;
    }
    // Works like the slider's delay but with 2 s, time enough to finish a number; seeking on each
    // key would go to 1 and 12 on the way to 120.
    m_timer1->setInterval(2000);
    if (!m_seekPending) {
        m_seekPending = true;
        m_timer1->start();
    }
}

void TPRecord::seekNow()
{
    bool ok = false;
    // The box usually holds a text from CounterText(), with a blank and leading zeros; read in
    // base 10, " 0000120" is 120.
    const qint64 n = m_loopCnt->text().trimmed().toLongLong(&ok);
    // A number that is not one leaves the replay where it was.
    if (ok && !m_replay.seek(n))
        m_prompts.message(msg::MsgFileOpenError + QStringLiteral("\n") + m_replay.errorText(), msg::CapFileError);
    afterDrawing();
    // Whatever became of the seek, the counter and slider are set from the position the replay
    // really has, so unreadable text is replaced by the current count.
    setCounter(m_replay.SampleCounter);
    m_settingTrack = true;
    m_trackBar->setValue(int(m_replay.SampleCounter));
    m_settingTrack = false;
}

// Switching to the fixed scale takes over what the limit boxes show, which after automatic drawing
// are the last automatic limits. Nothing is drawn here, because afterDrawing() calls this as well
// and redraw() would lead back to it.
void TPRecord::DisplayMdChange(int index)
{
    m_chart.AutoScale = index == 0;
    m_maxScale->setEnabled(!m_chart.AutoScale);
    m_minScale->setEnabled(!m_chart.AutoScale);
    if (!m_chart.AutoScale) {
        m_chart.MaxScaleText = m_maxScale->text();
        m_chart.MinScaleText = m_minScale->text();
    }
}

void TPRecord::BGColorChange(int index)
{
    m_chart.setBackground(index);
    // Columns already drawn keep their old background in the image, so the history has to be drawn
    // again from the store.
    redraw();
}

void TPRecord::DevicePL0Click(int slot)
{
    // Before a run the slots may lag behind the boxes, so the addresses are fetched first. A slot
    // dropped in this run is left out: its box still shows the station, and copying that back
    // would have it polled again.
    for (int i = 0; i < rec::SlotCount; ++i)
        if (m_engine.Slots[i].FailedAt == -1)
            m_engine.Slots[i].Address = m_comAddr[i]->value();
    RecorderSlot& s = m_engine.Slots[slot];
    if (s.Address == 0)
        return;
    // Affects the drawing alone; the engine picks slots by Address, so a hidden slot is still
    // sampled and recorded.
    s.Shown = !s.Shown;
    addressBoxColour(slot, s.Shown ? QColor(Qt::white) : Silver);
    if (m_engine.Acquiring || m_inReplayMode)
        redraw();
}

void TPRecord::SampleTimeChange(int value)
{
    m_sampleEdit->setVisible(value == 0);
}

void TPRecord::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_timer1->stop();
    m_seekPending = false;
    for (RecorderSlot& s : m_engine.Slots)
        s.Shown = true;
    // Until now the chart was laid out for the size assumed in the constructor; here it is fitted
    // to the box the window really gives it.
    layoutChart(m_chartBox->size());
}

void TPRecord::closeEvent(QCloseEvent* e)
{
    m_timer1->stop();
    // The engine's stop() closes the link itself, after ending the run, so only an idle window
    // closes it directly.
    if (m_engine.Acquiring)
        m_engine.stop();
    else
        m_link.close();
    m_writer.close();
    QDialog::closeEvent(e);
}

}  // namespace kx

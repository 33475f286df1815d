// The ramp/soak programmer window: the one program in a grid (patterns in
// columns; per step a set value row and a time row; step max, loop count
// and link rows), a small "Edit Page" that changes one cell at a time, the
// program drawn as a curve, "Read Setting" and "Write" through the
// monitor's engine for its selected controller, and program files.
// Closing only hides it; the program and the grid stay for the next opening.
// A program changed here and neither written nor saved since shows a mark
// in the title, and closing the window (Back, Escape, its frame) asks first.
#pragma once

#include "monitor/link/RampLayout.h"

#include "monitor/link/MonitorLinkView.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kx {

class PickList;

class RampTransfer;
class UserPrompts;
class MonitorLinkView;
struct RampSoakProgram;

class TRampSoak : public QWidget {
    Q_OBJECT
public:
    enum class CellKind { None, StepMax, SetValue, Time, LoopCount, Link };

    // `screen` is the screen size the window lays itself out for; empty:
    // the available size of the screen it opens on.
    TRampSoak(RampTransfer& transfer, RampSoakProgram& program, const MonitorLinkView& view,
              UserPrompts& prompts, QSize screen = {}, QWidget* parent = nullptr);
    ~TRampSoak() override;

    RampLayout layout() const { return m_layout; }
    // Grid texts by the grid's own numbering: column 0 and row 0 are titles,
    // column c >= 1 is pattern c - 1.
    QString cellText(int col, int row) const;
    int gridColumns() const { return m_layout.patterns() + 1; }
    int gridRows() const { return 2 * m_layout.steps() + 4; }
    CellKind kindOfRow(int row) const;
    // The curve as last drawn (W x 95 at the design scale); null before the
    // first drawing.
    const QImage& curveImage() const { return m_curve; }
    bool curveShown() const;
    // Changed since it was last read, loaded, written or saved.
    bool modified() const { return m_modified; }
    // How much the window is enlarged for its screen (1: design size).
    double scale() const { return m_scale; }

public slots:
    // Lays the window out for the monitor's selected controller.
    void FormShow();
    void ReadSBtClick();
    void WrBtClick();
    void ReadFBtClick();
    void SaveFBtClick();
    void EditPBtClick();
    void RetBtClick();
    // A cell was selected (grid numbering).
    void ProgTableClick(int col, int row);
    void POKBtClick();
    void SPEditReturn();
    void TimeHourChange(int index);
    void TimeMinChange(int value);
    void ProgStartChange();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void placeControls();
    // Grid size, row titles, lists and placement for a layout.
    void applyLayout(const RampLayout& layout);
    void fillTitles();
    void fillGrid();
    void setCell(int col, int row, const QString& text);
    void redrawCurve();
    void prepareEditor(CellKind kind);
    void loadEditor();
    void commitSetValue();
    void commitLoopCount();
    void setTransferRunning(bool on, const QString& caption = {});
    void transferEnded(bool read);
    void setModified(bool on);
    int selectedPattern() const { return m_col - 1; }
    int selectedEntry() const;

    RampTransfer& m_transfer;
    RampSoakProgram& m_program;
    const MonitorLinkView& m_s;
    UserPrompts& m_prompts;
    QSize m_screen;
    RampLayout m_layout;
    bool m_laidOut = false;
    bool m_filled = false;   // the grid shows a program
    int m_col = 1, m_row = 1;
    CellKind m_prevKind = CellKind::None;
    bool m_loading = false;  // editor being loaded, not changed by the user
    QImage m_curve;
    bool m_everDrawn = false;
    bool m_modified = false;
    double m_scale = 1.0;
    QFont m_designFont;

    QTableWidget* m_table = nullptr;
    QWidget* m_side = nullptr;
    QLabel* m_startPLb = nullptr;
    QLabel* m_startStepLb = nullptr;
    PickList* m_progStart = nullptr;
    PickList* m_progStartStep = nullptr;
    QPushButton* m_readS = nullptr;
    QPushButton* m_readF = nullptr;
    QPushButton* m_saveF = nullptr;
    QPushButton* m_wr = nullptr;
    QPushButton* m_editP = nullptr;
    QPushButton* m_ret = nullptr;
    QGroupBox* m_editBox = nullptr;
    QLabel* m_stepLinkLb = nullptr;
    QComboBox* m_maxStep = nullptr;
    QLineEdit* m_spEdit = nullptr;
    PickList* m_timeHour = nullptr;
    QLabel* m_timeMinLb = nullptr;
    PickList* m_timeMin = nullptr;
    QComboBox* m_stepLink = nullptr;
    QPushButton* m_pok = nullptr;
    QLabel* m_progCurve = nullptr;
    QLabel* m_upLoadLabel = nullptr;
    QProgressBar* m_upLoadBar = nullptr;
    QPushButton* m_upLoadCancel = nullptr;
    JobTarget m_programSource;  // the controller the program was read from, if any
    // A whole program is held (read from a controller or loaded from a
    // file), and for which layout: only then can it be written or saved.
    bool m_haveProgram = false;
    bool m_programSixteen = false;
};

}  // namespace kx

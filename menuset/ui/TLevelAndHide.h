// MENU PROPERTY SETTING: reads, edits, writes and files the level and
// visibility of a KX3's 93 front-panel menu items, for the monitor's active
// slot. All traffic runs as menu jobs of the monitor's engine.
#pragma once

#include "menuset/MenuJob.h"

#include <QDialog>
#include <QFont>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kx {

class PickList;

class MonitorLink;
class UserPrompts;

class TLevelAndHide : public QDialog {
    Q_OBJECT
public:
    TLevelAndHide(MonitorLink& link, UserPrompts& prompts, QWidget* parent = nullptr);
    ~TLevelAndHide() override;

    MenuJob& job() { return m_job; }
    // Text of a grid cell: `row` 1..35, `column` 1..9 as in the grid's titles.
    QString cellText(int row, int column) const;
    // Enlarges the window and its text for a display taller than the
    // design's, as the monitor does (`screen`: the available screen size;
    // the constructor takes the primary screen's).
    void scaleFor(QSize screen);
    double scale() const { return m_scale; }

public slots:
    void FormShow();
    void MenuNumberChange(const QString& text);
    void LoadMenuInfoBtnClick();
    void MenuLevelBoxChange(int index);
    void MenuHideBoxChange(int index);
    void LoadAllMenuInfoBtnClick();
    void UploadAllMenuBtnClick();
    void MenuTableClick(int row, int column);
    void MEditOKBtnClick();
    void MReadFBtnClick();
    void MSaveFBtnClick();
    void RetBtnClick();

    // Escape: like Back.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The sizes that follow the text: boxes, grid rows and columns.
    void applyMetrics();
    void UpdateRow(int index);
    void ShowBar(const QString& text, const QString& colour);
    void HideBar();
    void TableUsable();
    void NotWritten();
    // A write job of this window runs: asks whether to stop it; true when
    // the window may go (the job is then cancelled).
    bool MayLeave();

    MonitorLink& m_link;
    UserPrompts& m_prompts;
    MenuJob m_job;
    int m_selected = -1;  // table index of the last clicked attribute cell
    QFont m_designFont;
    double m_scale = 1.0;

    QLineEdit* m_menuNumber = nullptr;
    QPushButton* m_loadOne = nullptr;
    PickList* m_levelBox = nullptr;
    PickList* m_hideBox = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_readAll = nullptr;
    QPushButton* m_readFile = nullptr;
    QPushButton* m_saveFile = nullptr;
    QPushButton* m_writeAll = nullptr;
    QPushButton* m_back = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_target = nullptr;
    QLabel* m_barLabel = nullptr;
    QPushButton* m_barCancel = nullptr;
    QGroupBox* m_editBox = nullptr;
    QButtonGroup* m_levelChoice = nullptr;
    QButtonGroup* m_hideChoice = nullptr;
    QPushButton* m_editOk = nullptr;
};

}  // namespace kx

// The item lists of the parameter page. A list's item index is the value of
// its register, so the order of every list is part of the controllers'
// register map and must not change.
#pragma once

#include <QString>
#include <QStringList>

namespace kx::lists {

// Several sensor types have numbered variants here, so words do not carry over to InputB: 2 is
// J-Type1 here and T-Type there.
inline const QStringList InputA = {
    QStringLiteral("K-Type1"), QStringLiteral("K-Type2"), QStringLiteral("J-Type1"),
    QStringLiteral("J-Type2"), QStringLiteral("T-Type1"), QStringLiteral("T-Type2"),
    QStringLiteral("E-Type"), QStringLiteral("N-Type"), QStringLiteral("R-Type"),
    QStringLiteral("S-Type"), QStringLiteral("B-Type"), QStringLiteral("JPt100-1"),
    QStringLiteral("JPt100-2"), QStringLiteral("Pt100-1"), QStringLiteral("Pt100-2"),
    QStringLiteral("Pt100-3"), QStringLiteral("L-Type"), QStringLiteral("U-Type"),
    QStringLiteral("TXK")};

inline const QStringList InputB = {
    QStringLiteral("K-Type"), QStringLiteral("J-Type"), QStringLiteral("T-Type"),
    QStringLiteral("E-Type"), QStringLiteral("N-Type"), QStringLiteral("R-Type"),
    QStringLiteral("S-Type"), QStringLiteral("B-Type"), QStringLiteral("L-Type"),
    QStringLiteral("U-Type"), QStringLiteral("TXK"), QStringLiteral("JPt100"),
    QStringLiteral("Pt100"), QStringLiteral("0~5V"), QStringLiteral("0~10V"),
    QStringLiteral("0~20mA"), QStringLiteral("4~20mA"), QStringLiteral("0~50mV")};

// Matches InputB up to item 12. Ni120 and Cu50 then take 13 and 14, which moves the voltage and
// current inputs up by two: 0~5V is 13 in InputB and 15 here. Both lists write 0x4718, so the word
// alone does not tell the input.
inline const QStringList InputG = {
    QStringLiteral("K-Type"), QStringLiteral("J-Type"), QStringLiteral("T-Type"),
    QStringLiteral("E-Type"), QStringLiteral("N-Type"), QStringLiteral("R-Type"),
    QStringLiteral("S-Type"), QStringLiteral("B-Type"), QStringLiteral("L-Type"),
    QStringLiteral("U-Type"), QStringLiteral("TXK"), QStringLiteral("JPt100"),
    QStringLiteral("Pt100"), QStringLiteral("Ni120"), QStringLiteral("Cu50"),
    QStringLiteral("0~5V"), QStringLiteral("0~10V"), QStringLiteral("0~20mA"),
    QStringLiteral("4~20mA"), QStringLiteral("0~50mV")};

// Item 2, EU, is the unit for which Parse::Point uses the KX3's own decimal point; with F or C it
// reads one decimal.
inline const QStringList Unit = {QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("EU")};
inline const QStringList Pointer = {QStringLiteral("None"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3")};
inline const QStringList CtrlSet = {QStringLiteral("PID"), QStringLiteral("ON-OFF"),
                                    QStringLiteral("Manual"), QStringLiteral("Ramp Soak")};
// Shares its register with CtrlSet but differs at item 3: FUZZY here, Ramp Soak there. The
// matching Ramp Soak choice is item 2 of CtrlSVSetX, in a register of its own.
inline const QStringList CtrlPVSetX = {QStringLiteral("PID"), QStringLiteral("ON-OFF"),
                                       QStringLiteral("Manual"), QStringLiteral("FUZZY")};
inline const QStringList RunStop = {QStringLiteral("Stop"), QStringLiteral("Run"),
                                    QStringLiteral("Stop Program"), QStringLiteral("Hold Program")};
inline const QStringList HeatCool = {QStringLiteral("Heat"), QStringLiteral("Cool"),
                                     QStringLiteral("Heat/Cool"), QStringLiteral("Cool/Heat")};
// Same register as HeatCool with other meanings: word 0 is Heat/Heat here and Heat there, and only
// 2, Heat/Cool, reads the same in both. Items 6 and 7 are the ones lost when the list is cut to
// six.
inline const QStringList HeatCoolX = {
    QStringLiteral("Heat/Heat"), QStringLiteral("Cool/Heat"), QStringLiteral("Heat/Cool"),
    QStringLiteral("Cool/Cool"), QStringLiteral("Heat/Alarm 3"), QStringLiteral("Cool/Alarm 3"),
    QStringLiteral("Heat"), QStringLiteral("Cool")};
// Appended again when a KX3 whose list was cut to six items gets both
// outputs back.
inline const QString HeatCoolXHeat = QStringLiteral("加熱");
// Has to be appended after HeatCoolXHeat: the six items kept are 0..5, so heating returns as 6 and
// cooling as 7, the places Heat and Cool hold in HeatCoolX.
inline const QString HeatCoolXCool = QStringLiteral("冷卻");
// Written to the same register as HeatCool, where word 2 is Heat/Cool; here it is Alarm.
inline const QStringList Out1Sel = {QStringLiteral("Heat"), QStringLiteral("Cool"),
                                    QStringLiteral("Alarm"), QStringLiteral("ReTransmission")};
// Shares a register with SALMode: word 1 is Cool here and Alarm1 there.
inline const QStringList Out2Sel = {QStringLiteral("Heat"), QStringLiteral("Cool"), QStringLiteral("Alarm")};
inline const QStringList DisableEnable = {QStringLiteral("Disable"), QStringLiteral("Enable")};
// A higher word is not a stricter lock: 1 is Lock All, 2 is Not SV.
inline const QStringList LockStatus = {QStringLiteral("Normal"), QStringLiteral("Lock All"),
                                       QStringLiteral("Not SV")};
inline const QStringList AT = {QStringLiteral("Stop"), QStringLiteral("Start")};
inline const QStringList AlarmMode = {
    QStringLiteral("Alarm Disable"), QStringLiteral("Up-Down Limit"), QStringLiteral("Up Limit"),
    QStringLiteral("Down Limit"), QStringLiteral("Reverse Up-Down Limit"),
    QStringLiteral("Absolute Up-Down Limit"), QStringLiteral("Absolute Up Limit"),
    QStringLiteral("Absolute Down Limit"), QStringLiteral("Standby Up-Down Limit"),
    QStringLiteral("Standby Up Limit"), QStringLiteral("Standby Down Limit"),
    QStringLiteral("Hysterics Up Limit"), QStringLiteral("Hysterics Down Limit"),
    QStringLiteral("CT Alarm")};
// Agrees with AlarmMode only for words 0..3. It has no reverse or standby modes, so later items
// move: 5 is Absolute Up-Down Limit there and Abs. Up Limit here, 13 is CT Alarm there and SOAK
// here. Both write the same alarm registers, so a word can be read only with the right list.
inline const QStringList AlarmModeX = {
    QStringLiteral("Alarm Disable"), QStringLiteral("Up-Down Limit"), QStringLiteral("Up Limit"),
    QStringLiteral("Down Limit"), QStringLiteral("Abs. Up-Down Limit"), QStringLiteral("Abs. Up Limit"),
    QStringLiteral("Abs. Down Limit"), QStringLiteral("Hys. Up Limit"), QStringLiteral("Hys. Down Limit"),
    QStringLiteral("Disconnection"), QStringLiteral("Timer Alarm"), QStringLiteral("CT1 Alarm"),
    QStringLiteral("CT2 Alarm"), QStringLiteral("SOAK"), QStringLiteral("RAMP UP"),
    QStringLiteral("RAMP DOWN"), QStringLiteral("Prog. RUN"), QStringLiteral("Prog. HOLD"),
    QStringLiteral("Prog. STOP"), QStringLiteral("Prog. END")};
inline const QStringList SALMode = {QStringLiteral("Disable"), QStringLiteral("Alarm1"),
                                    QStringLiteral("Alarm2"), QStringLiteral("Alarm3")};
inline const QStringList OutputType1 = {QStringLiteral("Relay"), QStringLiteral("Voltage Pulse"),
                                        QStringLiteral("4~20mA"), QStringLiteral("0~5V"),
                                        QStringLiteral("0~10V"), QStringLiteral("None")};
// None is item 2 here but item 5 in OutputType1, where 2 is 4~20mA, so an index must not be
// carried from one output to the other.
inline const QStringList OutputType2 = {QStringLiteral("Relay"), QStringLiteral("Voltage Pulse"),
                                        QStringLiteral("None")};
// In step with SlotState::programDisplayMode, which uses 0, 1 and 2 for the same three displays.
inline const QStringList ProgDisp = {QStringLiteral("Pattern-Step"), QStringLiteral("SV"),
                                     QStringLiteral("Remaining time")};
inline const QStringList CtrlSVSetX = {QStringLiteral("Const SV"), QStringLiteral("Slope SV"),
                                       QStringLiteral("Ramp Soak"), QStringLiteral("Remote SV")};
inline const QStringList SlopeUnit = {QStringLiteral("/min"), QStringLiteral("/sec")};
inline const QStringList TuneModeX = {QStringLiteral("AT"), QStringLiteral("ST")};
// Items 0..5 equal the number they show; AUTO follows as word 6.
inline const QStringList PIDitemX = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                     QStringLiteral("AUTO")};
inline const QStringList RemoteTypeX = {QStringLiteral("0~20mA"), QStringLiteral("4~20mA"),
                                        QStringLiteral("0~5V"), QStringLiteral("1~5V"),
                                        QStringLiteral("0~10V")};
// In order: no function, run/stop, SV2, manual control, program pause.
inline const QStringList EventMode = {QStringLiteral("無功能"), QStringLiteral("執行/停止"),
                                      QStringLiteral("SV2"), QStringLiteral("手動控制"),
                                      QStringLiteral("程序暫停")};
inline const QStringList CTRange = {QStringLiteral("30A"), QStringLiteral("100A")};
// Item n stands for KXC level 8 >> n, so items 0..3 are levels 8, 4, 2 and 1, as PageSecurity maps
// them. Items 2 and 3 are the levels below 4 that SlotState::restricted reports.
inline const QStringList SecurityLevel = {QStringLiteral("Unlock All"), QStringLiteral("Read All, SV,AT"),
                                          QStringLiteral("PV,SV"), QStringLiteral("All Lock")};

// "0".."15" and "-0".."-15".
inline QStringList StartPatterns()
{
    // Counts up from 0 so that index and shown number agree.
    QStringList l;
    for (int i = 0; i < 16; ++i)
        l << QString::number(i);
    return l;
}
inline QStringList StartSteps()
{
    // The minus is added as text, because a negated zero would print as plain 0. Item 5 shows -5
    // while its index stays 5.
    QStringList l;
    for (int i = 0; i < 16; ++i)
        l << QStringLiteral("-") + QString::number(i);
    return l;
}

}  // namespace kx::lists

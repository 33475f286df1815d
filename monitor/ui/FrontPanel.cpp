/*
 * Builds the front panel of one controller from two stacked face pictures with lamps and digit
 * labels laid over them. The widgets are made once, in the constructor, at positions scaled from
 * the design geometry of ControllerFace. showModel later swaps the face in front and moves or
 * hides the lamps that differ, while the other setters change colours, texts and fonts only. A
 * change to ControllerFace's constants therefore moves picture and lamps together.
 */
#include "FrontPanel.h"

#include "ControllerFace.h"
#include "LedIndicator.h"
#include "MonitorColours.h"

#include "monitor/link/SlotDisplay.h"

namespace kx {

namespace {
using F = ControllerFace;
}

// m_scale is computed from m_height, so m_height has to stay declared before it. A height of zero
// or less counts as 658, which is scale 1.
FrontPanel::FrontPanel(int displayHeight, QWidget* parent)
    : QWidget(parent)
    , m_height(displayHeight > 0 ? displayHeight : 658)
    , m_scale(m_height / 658.0)
{
    setObjectName(QStringLiteral("KXA1"));
    setFixedSize(scaled(F::Width), scaled(F::Height));

    // Later siblings lie on top in Qt, so the faces are created before the lamps and digits.
    m_faceA = new ControllerFace(F::FaceA, m_scale, this);
    m_faceA->setObjectName(QStringLiteral("ImeA1"));
    m_faceB = new ControllerFace(F::FaceB, m_scale, this);
    m_faceB->setObjectName(QStringLiteral("ImeB1"));

    auto makeLed = [&](const char* name) {
        auto* l = new LedIndicator(colours::Grey, this);
        l->setObjectName(QLatin1String(name));
        l->setDiameter(scaled(F::LedSize) - 2);
        l->setFixedSize(scaled(F::LedSize), scaled(F::LedSize));
        return l;
    };
    m_at = makeLed("ATLED");
    m_o1 = makeLed("O1LED");
    m_o2 = makeLed("O2LED");
    m_alm1 = makeLed("ALM1LED");
    m_alm2 = makeLed("ALM2LED");
    m_alm3 = makeLed("ALM3LED");
    m_degC = makeLed("DegC");
    m_degF = makeLed("DegF");
    // Placed once: these lamps have one position for both faces (alm1 is at 88 in each) or exist
    // on face B only. The other three of the lamp row are placed by showModel.
    placeLed(m_o2, F::LedsB.o2, F::LedRowY);
    placeLed(m_alm1, F::LedsA.alm1, F::LedRowY);
    placeLed(m_alm3, F::LedsB.alm3, F::LedRowY);
    placeLed(m_degC, F::UnitLedX, F::DegCY);
    placeLed(m_degF, F::UnitLedX, F::DegFY);

    auto makeDigits = [&](const char* name, const QColor& ink, int top, int bottom) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, ink);
        l->setPalette(pal);
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(fontSize(26));
        l->setFont(f);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // In design pixels the label runs from 26 to 168, which is 4 short of the window's right
        // edge.
        l->setGeometry(scaled(F::WindowLeft + 14), scaled(top + 1), scaled(F::WindowRight - F::WindowLeft - 18),
                       scaled(bottom - top - 2));
        return l;
    };
    m_pv = makeDigits("PVDisp", colours::Red, F::PvTop, F::PvBottom);
    m_sv = makeDigits("SVDisp", colours::Lime, F::SvTop, F::SvBottom);

    showModel(Family::KXB);
    clear();
}

int FrontPanel::scaled(int designPixels) const { return qRound(designPixels * m_scale); }

// Rounds down where scaled rounds to nearest: at height 1000, factor 26 gives 39 points. The floor
// of 1 is there because setPointSize needs a positive size.
int FrontPanel::fontSize(int factor) const { return qMax(1, m_height * factor / 658); }

void FrontPanel::placeLed(LedIndicator* led, int x, int y) { led->move(scaled(x), scaled(y)); }

void FrontPanel::showModel(Family model)
{
    // Every family but KXA, None included, gets face B.
    const bool a = model == Family::KXA;
    m_aInFront = a;
    m_faceA->setMarked(model != Family::None);
    m_faceB->setMarked(model != Family::None);
    // Sending a picture to the back keeps both below the LEDs and digits.
    if (a)
        m_faceB->lower();
    else
        m_faceA->lower();
    m_alm3->setVisible(!a);
    m_o2->setVisible(!a);
    const auto& x = a ? F::LedsA : F::LedsB;
    placeLed(m_at, x.at, F::LedRowY);
    placeLed(m_o1, x.o1, F::LedRowY);
    placeLed(m_alm2, x.alm2, F::LedRowY);
}

QString FrontPanel::frontPicture() const
{
    return m_aInFront ? QStringLiteral("ImeA1") : QStringLiteral("ImeB1");
}

QString FrontPanel::familyMark() const { return (m_aInFront ? m_faceA : m_faceB)->mark(); }

void FrontPanel::clear()
{
    m_pv->clear();
    m_sv->clear();
    for (LedIndicator* l : {m_at, m_o1, m_o2, m_alm1, m_alm2, m_alm3, m_degC, m_degF})
        l->setColour(colours::Grey);
}

void FrontPanel::applyStatus(const SlotDisplay& d)
{
    m_alm1->setColour(d.alarmLit[0] ? colours::Red : colours::Grey);
    m_alm2->setColour(d.alarmLit[1] ? colours::Red : colours::Grey);
    m_alm3->setColour(d.alarmLit[2] ? colours::Red : colours::Grey);
    m_degC->setColour(d.degC ? colours::Yellow : colours::Grey);
    m_degF->setColour(d.degF ? colours::Yellow : colours::Grey);
    m_o1->setColour(d.out1Led ? colours::Lime : colours::Grey);
    m_o2->setColour(d.out2Led ? colours::Lime : colours::Grey);
    m_at->setColour(d.atLed ? colours::Lime : colours::Grey);
}

void FrontPanel::setPvText(const QString& text, bool error)
{
    QFont f = m_pv->font();
    // The font is touched only when the size really changes, so a stream of ordinary readings only
    // sets the text.
    if (f.pointSize() != fontSize(error ? 14 : 26)) {
        f.setPointSize(fontSize(error ? 14 : 26));
        m_pv->setFont(f);
    }
    const Qt::Alignment align = (error ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
    if (m_pv->alignment() != align)
        m_pv->setAlignment(align);
    m_pv->setText(text);
}

void FrontPanel::setSvText(const QString& text, int fontFactor)
{
    QFont f = m_sv->font();
    if (f.pointSize() != fontSize(fontFactor)) {
        f.setPointSize(fontSize(fontFactor));
        m_sv->setFont(f);
    }
    m_sv->setText(text);
}

LedIndicator* FrontPanel::led(const QString& name) const
{
    // Gives null for a name that no lamp carries; only the panel's own children are searched.
    return findChild<LedIndicator*>(name, Qt::FindDirectChildrenOnly);
}

}  // namespace kx

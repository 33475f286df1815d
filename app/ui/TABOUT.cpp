/*
 * Builds the modal About box: the logo on the left and four lines of text centred in height beside
 * it, enlarged where the screen calls for it. All the work is done in the constructor, and the
 * caller only has to run the dialog.
 */
#include "TABOUT.h"

#include "codec/ui/DisplayScale.h"

#include "ProgramLogo.h"
#include "packaging/ProgramVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kx {

TABOUT::TABOUT(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ABOUT"));
    setWindowTitle(QStringLiteral("ABOUT"));
    setModal(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    auto* logo = new ProgramLogo(this);
    logo->setObjectName(QStringLiteral("Logo"));
    row->addWidget(logo, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch();
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    const struct { const char* name; QString text; } labels[] = {
        {"Label1", QStringLiteral("NORVIK Digital Controller")},
        {"Label2", QStringLiteral("Communication Program")},
        {"Label3", QStringLiteral("Version ") + QString::fromLatin1(ProgramVersion())},
        {"Label4", QStringLiteral("Recommanded Display Resolution 1024 x 768")},
    };
    for (const auto& l : labels) {
        auto* lb = new QLabel(l.text, this);
        // The version line is looked up again by its name, Label3, to receive the commit as a tool
        // tip, so table and lookup must agree.
        lb->setObjectName(QString::fromLatin1(l.name));
        lb->setFont(arial);
        texts->addWidget(lb);
    }
    texts->addStretch();
    row->addLayout(texts);
    // The commit a build came from, for a bug report, without changing the box.
    if (*ProgramCommit())
        findChild<QLabel*>(QStringLiteral("Label3"))
            ->setToolTip(QStringLiteral("commit ") + QString::fromLatin1(ProgramCommit()));

    const double k = ScaleForItsScreen(this, QSize(281, 177));
    if (k > 1.0) {
        // Replaces the fixed size the logo gave itself; with k = 1.5 its side goes from 72 to 108.
        // The layout is then recalculated before sizeHint() is read, so that the hint counts the
        // larger logo.
        logo->setFixedSize(QSize(ProgramLogo::DesignSize, ProgramLogo::DesignSize) * k);
        layout()->activate();
        resize(sizeHint().expandedTo(minimumSize()));
    }
}

}  // namespace kx

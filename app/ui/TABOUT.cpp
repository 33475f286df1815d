#include "TABOUT.h"

#include "ProgramLogo.h"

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
    const struct { const char* name; const char* text; } labels[] = {
        {"Label1", "NORVIK Digital Controller"},
        {"Label2", "Communication Program"},
        {"Label3", "Version 1.0.0.17"},
        {"Label4", "Recommanded Display Resolution 1024 x 768"},
    };
    for (const auto& l : labels) {
        auto* lb = new QLabel(QString::fromLatin1(l.text), this);
        lb->setObjectName(QString::fromLatin1(l.name));
        lb->setFont(arial);
        texts->addWidget(lb);
    }
    texts->addStretch();
    row->addLayout(texts);

    setMinimumSize(281, 177);
}

}  // namespace kx

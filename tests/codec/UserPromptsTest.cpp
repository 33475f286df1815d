// File dialogs: a save name gets its kind's extension, and each kind of file
// reopens in the folder last used for it.
#include "codec/Messages.h"
#include "codec/UserPrompts.h"

#include <gtest/gtest.h>

using kx::ScriptedPrompts;
using kx::UserPrompts;
namespace msg = kx::msg;

TEST(UserPrompts, SaveNameGetsTheExtensionOfItsKind)
{
    const QString csv = QStringLiteral("CSV files (*.csv)|*.CSV");
    const QString png = QStringLiteral("PNG pictures (*.png)|*.PNG");
    struct Case {
        QString filter, typed, saved;
    } cases[] = {
        {msg::TxtParFilter, "/d/kx3_oven", "/d/kx3_oven.par"},
        {msg::TxtMenuFilter, "/d/panel", "/d/panel.m$s"},
        {msg::TxtRampFilter, "/d/oven", "/d/oven.r$s"},
        {msg::TxtRecFilter, "/d/run", "/d/run.rec"},
        {csv, "/d/run", "/d/run.csv"},
        {png, "/d/curve", "/d/curve.png"},
        // Already of the kind, in either letter case: kept as typed.
        {msg::TxtParFilter, "/d/oven.par", "/d/oven.par"},
        {msg::TxtParFilter, "/d/OVEN.PAR", "/d/OVEN.PAR"},
        {msg::TxtRampFilter, "/d/OVEN.R$S", "/d/OVEN.R$S"},
        // Another extension would hide the file from the kind's open dialog.
        {msg::TxtParFilter, "/d/oven.v2", "/d/oven.v2.par"},
        {msg::TxtParFilter, "/d/oven.", "/d/oven..par"},
        {msg::TxtParFilter, "/d.par/oven", "/d.par/oven.par"},
        // A name that is only the extension is not a name of that kind.
        {msg::TxtParFilter, "/d/.par", "/d/.par.par"},
        {msg::TxtParFilter, "", ""},  // cancelled stays cancelled
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.saveNames.push_back(c.typed);
        EXPECT_EQ(prompts.saveFileName(c.filter), c.saved) << c.filter.toStdString() << " " << c.typed.toStdString();
    }
    EXPECT_EQ(UserPrompts::KindExtension(msg::TxtMenuFilter), ".m$s");
    EXPECT_EQ(UserPrompts::KindExtension(QStringLiteral("All files|*")), QString());
}

TEST(UserPrompts, EachKindStartsInTheFolderLastUsedForIt)
{
    ScriptedPrompts prompts;
    prompts.saveNames = {"/tmp/backups/oven", ""};
    prompts.openNames = {"", "/srv/ramps/a.r$s", "", "/tmp/other/b.par"};
    prompts.saveFileName(msg::TxtParFilter);   // first use: no folder yet
    prompts.openFileName(msg::TxtParFilter);   // after a save, open starts there (cancelled)
    prompts.openFileName(msg::TxtRampFilter);  // another kind is unaffected
    prompts.openFileName(msg::TxtRampFilter);  // cancelled: ...
    prompts.saveFileName(msg::TxtRampFilter);  // ... keeps the last folder used
    prompts.openFileName(msg::TxtParFilter);
    EXPECT_EQ(prompts.dialogFolders,
              QStringList({"", "/tmp/backups", "", "/srv/ramps", "/srv/ramps", "/tmp/backups"}));
    EXPECT_EQ(prompts.lastFolder(msg::TxtParFilter), "/tmp/other");

    // A suggested name is offered in that folder, with the kind's extension.
    prompts.saveFileName(msg::TxtParFilter, {}, QStringLiteral("KXB_02H"));
    prompts.saveFileName(msg::TxtMenuFilter, {}, QStringLiteral("KX3_04H"));
    EXPECT_EQ(prompts.dialogFolders.mid(6), QStringList({"/tmp/other/KXB_02H.par", "KX3_04H.m$s"}));
}

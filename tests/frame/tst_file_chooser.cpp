// The toolkit's own file chooser (a photo of the kitchen, a picture for a
// hygiene record): its texts in French once the program has started, and
// its header row and lists in the theme's colours.

#include "entry.h"
#include "frame/theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The chooser the pickers open: ours, not the desktop's, in the detail view.
std::unique_ptr<QFileDialog> shownChooser()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, u"Choisir une image"_s, QDir::tempPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(900, 560);
    dialog->show();
    return dialog;
}

} // namespace

class TestFileChooser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { qvtApplyTheme(ThemeMode::Dark); }

    void speaksFrench()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(folder + u"/qtbase_fr.qm"_s),
                 "the toolkit's French texts are missing: tools/setup installs qt6-translations-l10n");
        QVERIFY(qvtLoadToolkitTranslations());
        QVERIFY(qvtLoadToolkitTranslations()); // once is enough
        const auto dialog = shownChooser();
        QStringList texts;
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            texts << button->text().remove(u'&');
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text().remove(u'&');
        QVERIFY2(texts.contains(u"Ouvrir"_s) && texts.contains(u"Annuler"_s), qPrintable(texts.join(u" | "_s)));
        QVERIFY2(!texts.contains(u"Cancel"_s), qPrintable(texts.join(u" | "_s)));
    }

    // The column headers and the type list sit on the theme's surfaces.
    void headerAndListsInTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void headerAndListsInTheTheme()
    {
        QFETCH(bool, dark);
        qvtApplyTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        const ThemePalette &palette = qvtTheme();
        const auto dialog = shownChooser();

        auto *tree = dialog->findChild<QTreeView *>(u"treeView"_s);
        QVERIFY(tree);
        QHeaderView *header = tree->header();
        const QImage row = header->grab().toImage();
        // Inside the first section, right of its title, above its rule.
        const QPoint inSection(header->sectionViewportPosition(0) + header->sectionSize(0) - 8, 2);
        QCOMPARE(QColor(row.pixel(inSection)).name(), palette.surface.name());

        auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s);
        QVERIFY(types);
        const QImage combo = types->grab().toImage();
        QCOMPARE(QColor(combo.pixel(6, combo.height() / 2)).name(), palette.background.name());
    }
};

QTEST_MAIN(TestFileChooser)
#include "tst_file_chooser.moc"

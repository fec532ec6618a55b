#pragma once

#include "qvtapp_export.h"

class QWidget;
class QObject;

// The one entry of the application library, resolved by the host at run time
// (symbol kQvtAppEntrySymbol). The host calls it once, on the UI thread, with
// a QApplication running:
//   contentArea: the window body the library fills (the library lays it out
//                and owns what it puts in it);
//   channels:    the host's end of the three named channels, or null when run
//                without a host. Returns 0 when the library has started.
//
// The channel ABI. `channels` is a QObject whose meta-object has
//   Q_INVOKABLE QByteArray send(const QString &channel, const QByteArray &message)
//   Q_INVOKABLE QStringList channelNames()
// The library calls send() by name (QMetaObject::invokeMethod, direct
// connection), so neither side links against the other. `message` is a
// method call and the result a reply envelope in the standard method codec
// (platform/host_channel_codec.{h,cpp}, the one source both sides compile);
// an empty result is the not-implemented answer. The channels are
// "quorvante/desktop_updates", "quorvante/desktop_window" and
// "quorvante/audio"; screens reach them through qvtHostChannels()
// (platform/host_channel.h), never through this object.
extern "C" QVTAPP_EXPORT int qvtAppMain(QWidget *contentArea, QObject *channels);

// The symbol name the host resolves.
inline constexpr const char *kQvtAppEntrySymbol = "qvtAppMain";

// Registers the library's Qt resources (assets/*.qrc): fonts and sounds under
// ":/assets/fonts/" and ":/assets/sounds/", icons under ":/icons/feather/".
// Idempotent. The entry calls it; so must tests and programs that link the
// static library and read assets, since a linker may drop an unreferenced
// resource object from a static library. A new .qrc needs a line in it.
void qvtInitResources();

// Registers the bundled text fonts (Outfit, Manrope) with the font database.
// Idempotent; returns false when one could not be loaded.
bool qvtLoadBundledFonts();

// Installs the toolkit's own French texts (qtbase_fr.qm of the Qt
// translations, from the system's Qt translations path), so that the
// toolkit's dialogs (the file chooser: "Ouvrir", "Annuler") speak French.
// Idempotent; returns false when the file could not be loaded (the toolkit
// then speaks English, and start-up goes on).
bool qvtLoadToolkitTranslations();

// Checks the desktop icon set: the Feather SVGs under ":/icons/feather/"
// (where qvtIconPath() looks). A failure is written to the debug output as
// "Police d’icônes bureau indisponible : " and the error, and start-up goes
// on. Returns whether the set is usable.
bool qvtLoadIconSet();

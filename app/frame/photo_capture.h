#pragma once

// Taking a photo (camera dialog or image picker) and the article photo card.

#include "frame/article_image.h"
#include "frame/theme.h"
#include "platform/image_picker.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class CameraDevice;
class QLabel;
class QStackedLayout;
class SolidSiteBtn;
class OutlineSiteBtn;

// What the capture dialog closes with.
struct PhotoDialogResult {
    bool fromGallery = false;
    std::optional<PickedImage> photo;
};
Q_DECLARE_METATYPE(PhotoDialogResult)

// "Prendre une photo": live preview, "Choisir un fichier", "Prendre la photo".
class DesktopPhotoDialog : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopPhotoDialog(bool highResolution, QWidget *parent = nullptr);
    ~DesktopPhotoDialog() override;

    bool highResolution() const { return m_highResolution; }
    bool cameraReady() const { return m_ready; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    CameraDevice *camera() const { return m_camera; }

    static const QString kStarting;
    static const QString kUnavailable;
    static const QString kCaptureFailed;

    // The white frame holding this body and its footer.
    QWidget *buildFrame();
    void takePicture();
    void chooseFile();

private:
    void refresh();
    void onCaptured(const QByteArray &jpeg);
    void onCaptureFailed();

    bool m_highResolution;
    CameraDevice *m_camera = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    bool m_busy = false;
    QString m_error;
    QWidget *m_area = nullptr;
    QStackedLayout *m_areaStack = nullptr;
    QWidget *m_starting = nullptr;
    QLabel *m_unavailable = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_errorLabel = nullptr;
    OutlineSiteBtn *m_chooseBtn = nullptr;
    SolidSiteBtn *m_takeBtn = nullptr;
};

namespace DesktopPhotoPicker {
// The one way screens obtain a photo. Camera: the capture dialog; its
// "Choisir un fichier" (or a gallery source) goes to the image picker with
// the caller's limits. A camera photo is returned as captured.
QCoro::Task<std::optional<PickedImage>> pickWithCamera(ImagePicker *picker, QWidget *context, int quality,
                                                       ImagePickSource source, int maxWidth,
                                                       std::optional<int> maxHeight = std::nullopt);
// The preview resolution rule: very high when wider than 1280 without a height.
bool wantsHighResolution(int maxWidth, std::optional<int> maxHeight);
} // namespace DesktopPhotoPicker

// The stock product picture of the backend stands for "no photo".
std::optional<ImageSource> articleCardPhotoProvider(const QString &address, std::optional<int> decodeSize);

// The placeholder: a tinted asset over a light fill.
class ArticlePhotoPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit ArticlePhotoPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A photo covering its box, with the placeholder when there is none or it fails.
class ArticleCardPhoto : public QWidget
{
    Q_OBJECT
public:
    ArticleCardPhoto(const QString &address, std::optional<int> decodeSize, QWidget *parent = nullptr);
    bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::optional<ImageSource> m_source;
    bool m_loaded = false;
    FittedImage m_picture;
    ArticlePhotoPlaceholder *m_placeholder = nullptr;
};

inline QWidget *articleCardPhoto(const QString &address, std::optional<int> decodeSize, QWidget *parent = nullptr)
{
    return new ArticleCardPhoto(address, decodeSize, parent);
}

// A 16:9 photo with a caption and an optional label and pill.
class ArticlePhotoCardContent : public QWidget
{
    Q_OBJECT
public:
    struct Badge {
        QString label;
        QColor labelColor;
        QColor pillColor;
        QColor pillTextColor;
        QString pillText;
    };
    struct Props {
        QWidget *photo = nullptr;   // the card takes it
        QWidget *overlay = nullptr; // the card takes it
        QString caption;
        QColor captionColor;
        QMargins captionPadding{8, 6, 8, 6};
        bool expandCaption = false;
        bool desktopTextScale = false;
        std::optional<Badge> badge;
    };
    explicit ArticlePhotoCardContent(Props props, QWidget *parent = nullptr);
    QWidget *photoArea() const { return m_photoArea; }
    QWidget *captionArea() const { return m_captionArea; }

private:
    Props m_props;
    QWidget *m_photoArea = nullptr;
    QWidget *m_captionArea = nullptr;
};

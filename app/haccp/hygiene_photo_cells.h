#pragma once

// The photo column of the HACCP log pages. TablePhotoCell is what the table
// draws: a small outlined button when there is an action, nothing otherwise.
// HygieneLogPhotoCell gives the temperature, oil and cleaning rows their
// cell: their photo is fetched by log id and shown in a dialog. The
// traceability photo is loaded from an address instead (openHygienePhotoUrl).

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QVTMobileApiClient;

struct TablePhotoCell
{
    qreal width = 56;
    QColor iconColor;
    QColor borderColor;
    std::function<void()> onTap; // none: the cell is empty
    bool isEmpty() const { return !onTap; }
};

struct HygieneLogPhotoCell
{
    qreal width = 56;
    QPointer<QVTMobileApiClient> client;
    qint64 logId = 0;
    bool hasPhoto = false;
    QColor iconColor;
    QColor borderColor;

    // Whether the row offers its photo: a photo taken and an id above 0.
    bool offersPhoto() const { return hasPhoto && logId > 0; }
    // The drawn cell; its action shows the photo over context.
    TablePhotoCell cell(QWidget *context) const;
    // Starts the request, then opens the dialog; returns at once.
    void showPhoto(QWidget *context) const;
};

// The body of a photo dialog: a progress indicator, then the picture scaled
// to fit (at most maxHeight high) or a failure text.
class HygienePhotoView : public QWidget
{
    Q_OBJECT
public:
    enum class Shows { Loading, Picture, Failed };
    explicit HygienePhotoView(int maxHeight, QWidget *parent = nullptr);
    // The bytes arrived: a picture, or "Impossible de lire la photo.".
    void setBytes(const QByteArray &bytes);
    // A picture, or the failure text when null.
    void setImage(const QImage &image, const QString &failureText);
    void setFailed(const QString &text);
    Shows shows() const { return m_shows; }
    QString text() const;
    const QImage &image() const { return m_image; }
    // Full width instead of fitting inside maxHeight (the traceability photo).
    void setFillWidth(bool fill);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showText(const QString &text);
    int m_maxHeight;
    Shows m_shows = Shows::Loading;
    QImage m_image;
    QLabel *m_text = nullptr;
    QWidget *m_ring = nullptr;
    bool m_fillWidth = false;
};

// "Photo" dialog of a log entry: the request starts now, the dialog opens
// next; closing it drops the result. Completes when the dialog closes.
QCoro::Task<> qvtShowHygieneLogPhoto(QWidget *context, QPointer<QVTMobileApiClient> client, qint64 logId);

// The address of a traceability photo: blank → ""; http(s) as it is; else
// appended to the origin of the base URL with one "/" between.
QString qvtResolveHygienePhotoUrl(const QString &photoUrl, const QString &baseUrl);
// "Photo traçabilité": the picture fetched without the session headers.
// Completes when the dialog closes; a blank address opens nothing.
QCoro::Task<> qvtOpenTracabilitePhoto(QWidget *context, QString photoUrl, QString baseUrl, QColor borderColor,
                                      QColor mutedColor);

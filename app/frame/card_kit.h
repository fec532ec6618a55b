#pragma once

// The small pieces of cards that several pages share: a card's title, the
// rule under it, and a person's picture.

#include "frame/article_image.h"

#include <QString>
#include <QWidget>

// A card's title (22, weight 600, the theme's text colour).
QWidget *qvtCardTitle(const QString &text, QWidget *parent);

// A rule across the card in the theme's outline colour, 2 pixels thick
// unless told otherwise.
QWidget *qvtCardRule(QWidget *parent, int thickness = 2);

// The picture of a person without a photo: the web origin setting's
// "/shared_restaurants/images/product.png".
QString qvtDefaultPersonPictureUrl();

// A person's picture, 40 × 40 with corners of 8: the picture at the address
// once it is loaded, else the person glyph in the theme's text colour on a
// tile of that colour at 10 % (navy in the light theme). A blank
// address shows the tile, or with DefaultPicture the default picture (the
// tile when that cannot be loaded either).
class PersonAvatar : public QWidget
{
    Q_OBJECT
public:
    enum class WhenBlank { Tile, DefaultPicture };
    explicit PersonAvatar(const QString &url, QWidget *parent = nullptr, WhenBlank whenBlank = WhenBlank::Tile);
    bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void take(const QString &key, bool ok);
    QString m_key;
    FittedImage m_picture;
};

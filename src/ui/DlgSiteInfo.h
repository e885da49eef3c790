#pragma once

#include <QDialog>

#include <functional>

class CSite;
class QComboBox;
class QLineEdit;

// "Anlageninformation": name, client, location with country, and the image file for reports
// of the current site. A new name must pass the site name rules; OK saves the site file and
// tells every window.
class CDlgSiteInfo : public QDialog
{
    Q_OBJECT

public:
    // renameSite renames the current site (moving its file); false when that failed.
    CDlgSiteInfo(CSite& site, std::function<bool(const QString&)> renameSite, QWidget* parent = nullptr);

    // The country names of the program folder's "countries.txt", in file order.
    static QStringList CountryNames();

    void accept() override;

private:
    void ChooseImage();

    CSite& m_site;
    std::function<bool(const QString&)> m_renameSite;
    QLineEdit* m_name;
    QLineEdit* m_client;
    QLineEdit* m_location;
    QComboBox* m_country;
    QLineEdit* m_image;
};

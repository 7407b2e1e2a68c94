#include "help/CHelpEngine.h"

#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/ModalHook.h"
#include "scanner/IdentChars.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpLink>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

void Tell(const QString& text)
{
    ShowMessage(text.toStdString(), {}, MsgIcon::Exclamation);
}

/// Identifier characters as the scanner knows them (none above 127).
bool IsIdentifierChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    return u < 256 && (first ? IsIdentStart(static_cast<unsigned char>(u)) : IsIdentChar(static_cast<unsigned char>(u)));
}

/// True when keyword begins with word, or its name after leading namespace
/// or class qualifiers does ("std::strcpy", "std::pmr::vector").
bool BeginsWith(const QString& keyword, const QString& word)
{
    QStringView rest(keyword);
    while (true) {
        if (rest.startsWith(word, Qt::CaseInsensitive))
            return true;
        qsizetype n = 0;
        while (n < rest.size() && IsIdentifierChar(rest[n], n == 0))
            ++n;
        if (n == 0 || !rest.mid(n).startsWith(QLatin1String("::")))
            return false;
        rest = rest.mid(n + 2);
    }
}

/// The keywords of engine's index, once it has been built.
QStringList ReadIndex(QHelpEngine& engine)
{
    QHelpIndexModel* model = engine.indexModel();
    QEventLoop wait;
    QObject::connect(model, &QHelpIndexModel::indexCreated, &wait, &QEventLoop::quit);
    // Only a guard against a signal that never comes: a real index takes well under a second.
    QTimer::singleShot(std::chrono::seconds(60), &wait, &QEventLoop::quit);
    // The index is built on a thread of Qt Help's and arrives by a queued
    // signal, even when the thread is done before createIndex returns. The
    // command waits for it as for any long operation, taking no user input.
    model->createIndex(QString());
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    return model->stringList();
}

} // namespace

// ---- partial-key search ---------------------------------------------------

QStringList KeywordsBeginningWith(const QStringList& index, const QString& word)
{
    QStringList found;
    for (const QString& keyword : index)
        if (BeginsWith(keyword, word))
            found.append(keyword);
    return found;
}

int NearestKeyword(const QStringList& index, const QString& word)
{
    if (index.isEmpty())
        return -1;
    auto it = std::lower_bound(index.begin(), index.end(), word, [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return it == index.end() ? static_cast<int>(index.size() - 1) : static_cast<int>(it - index.begin());
}

void InstallHelpEngine()
{
    SetPartialKeyHandler([](QWidget* window, const QString& helpFile, const QString& word) {
        return CHelpEngine::Instance().PartialKey(window, helpFile, word);
    });
}

// ---- the page viewer and the help window -----------------------------------

CHelpBrowser::CHelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Links are followed by OnAnchorClicked alone, never by QTextBrowser's own reading.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CHelpBrowser::OnAnchorClicked);
}

QUrl CHelpBrowser::Resolved(const QUrl& name) const
{
    return name.isRelative() ? source().resolved(name) : name;
}

QVariant CHelpBrowser::loadResource(int /*type*/, const QUrl& name)
{
    // A page of a help file is not trusted: what it names outside the file
    // (file:///dev/zero, a path, the network) is never read. A refusal is an
    // empty resource, not a null one: for a null one QTextDocument would read
    // a local file itself. data: URLs (inline, nothing read) are QTextDocument's.
    const QUrl url = Resolved(name);
    if (url.scheme() == QLatin1String("data"))
        return {};
    const QVariant refused = QVariant::fromValue(QByteArray());
    if (!m_pEngine || url.scheme() != QLatin1String("qthelp"))
        return refused;
    QByteArray data = m_pEngine->fileData(url);
    if (data.size() > m_nMaxBytes)
        return refused;
    return data;
}

void CHelpBrowser::OnAnchorClicked(const QUrl& link)
{
    const QUrl url = Resolved(link);
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("qthelp"))
        setSource(url);
    else if (scheme == QLatin1String("https") || scheme == QLatin1String("http")
             || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
    // Anything else (file:, other programs' schemes) is not followed.
}

CHelpWindow::CHelpWindow() : QWidget(nullptr, Qt::Window)
{
    // The help window must not keep the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // 800 x 600, but never past the screen (a small or scaled one).
    QSize size(800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.85);
    resize(size);

    m_pKeywords = new QStringListModel(this);
    m_pIndex = new QListView;
    m_pIndex->setModel(m_pKeywords);
    m_pIndex->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pIndex->setUniformItemSizes(true); // the index may hold thousands of keywords
    m_pBrowser = new CHelpBrowser;

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_pIndex);
    splitter->addWidget(m_pBrowser);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(m_pIndex, &QListView::activated, this, [this](const QModelIndex& index) {
        emit keywordActivated(index.data().toString());
    });
}

void CHelpWindow::SetDocument(const QString& helpFile, QHelpEngine* engine, const QStringList& keywords)
{
    m_pBrowser->SetEngine(engine);
    if (helpFile == m_strHelpFile)
        return;
    m_strHelpFile = helpFile;
    m_pKeywords->setStringList(keywords);
    m_pBrowser->clear();
    setWindowTitle(QStringLiteral("Help - %1").arg(QFileInfo(helpFile).fileName()));
}

void CHelpWindow::ShowPage(const QUrl& url)
{
    m_pBrowser->setSource(url);
    Raise();
}

void CHelpWindow::ShowIndexAt(int row)
{
    const QModelIndex index = m_pKeywords->index(row);
    if (index.isValid()) {
        m_pIndex->setCurrentIndex(index);
        m_pIndex->scrollTo(index, QAbstractItemView::PositionAtTop);
    }
    Raise();
    m_pIndex->setFocus();
}

void CHelpWindow::Raise()
{
    show();
    raise();
    activateWindow();
}

// ---- the chooser -------------------------------------------------------------

CHelpChooserDialog::CHelpChooserDialog(const QString& word, const QStringList& choices, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Help Topics"));
    m_pList = new QListWidget;
    m_pList->addItems(choices);
    m_pList->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemActivated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Topics found for \"%1\":").arg(word)));
    layout->addWidget(m_pList);
    layout->addWidget(buttons);
}

int CHelpChooserDialog::Chosen() const
{
    return m_pList->currentRow();
}

// ---- the engine -------------------------------------------------------------

CHelpEngine& CHelpEngine::Instance()
{
    // Lives until the application quits; Reset then releases what it holds
    // while Qt is still up.
    static CHelpEngine* engine = [] {
        auto* e = new CHelpEngine;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, e, &CHelpEngine::Reset);
        return e;
    }();
    return *engine;
}

CHelpEngine::CHelpEngine() = default;

CHelpEngine::~CHelpEngine()
{
    Reset();
}

void CHelpEngine::Reset()
{
    delete m_pWindow;
    m_pWindow = nullptr;
    m_documents.clear();
    m_pCollections.reset();
}

CHelpEngine::Document* CHelpEngine::Open(const QString& helpFile)
{
    if (auto it = m_documents.find(helpFile); it != m_documents.end())
        return &it->second;

    const QFileInfo info(helpFile);
    if (!info.isFile()) {
        Tell(QStringLiteral("The help file %1 does not exist.").arg(helpFile));
        return nullptr;
    }
    if (QHelpEngineCore::namespaceName(helpFile).isEmpty()) {
        if (info.suffix().compare(QLatin1String("hlp"), Qt::CaseInsensitive) == 0)
            Tell(QStringLiteral("The help file %1 is a Windows help file, which cannot be shown here. "
                                "Choose a Qt help file (*.qch) with Setup Help File.").arg(helpFile));
        else
            Tell(QStringLiteral("The help file %1 cannot be read: it is not a Qt help file (*.qch) "
                                "or it is damaged.").arg(helpFile));
        return nullptr;
    }

    if (!m_pCollections)
        m_pCollections = std::make_unique<QTemporaryDir>();
    // One collection per help file, so that two files with the same namespace never clash.
    const QString collection = m_pCollections->filePath(QStringLiteral("%1.qhc").arg(++m_nCollections));
    auto engine = std::make_unique<QHelpEngine>(collection);
    engine->setReadOnly(false);
    engine->setUsesFilterEngine(true);
    CWaitCursor busy;
    if (!m_pCollections->isValid() || !engine->setupData()
        || !engine->registerDocumentation(info.absoluteFilePath())) {
        Tell(QStringLiteral("The help file %1 cannot be read: %2").arg(helpFile, engine->error()));
        return nullptr;
    }
    Document doc;
    doc.keywords = ReadIndex(*engine);
    doc.engine = std::move(engine);
    return &m_documents.emplace(helpFile, std::move(doc)).first->second;
}

CHelpWindow* CHelpEngine::ShowWindow(const QString& helpFile, Document& doc)
{
    if (!m_pWindow) {
        m_pWindow = new CHelpWindow;
        connect(m_pWindow, &CHelpWindow::keywordActivated, this, [this](const QString& keyword) {
            const QString file = m_pWindow->HelpFile();
            if (Document* d = Open(file))
                ShowKeyword(m_pWindow, file, *d, keyword);
        });
    }
    m_pWindow->SetDocument(helpFile, doc.engine.get(), doc.keywords);
    return m_pWindow;
}

void CHelpEngine::ShowKeyword(QWidget* window, const QString& helpFile, Document& doc, const QString& keyword)
{
    // A keyword listed in several sections of a file names the same page more than once.
    QList<QHelpLink> links;
    for (const QHelpLink& link : doc.engine->documentsForKeyword(keyword))
        if (std::none_of(links.begin(), links.end(), [&](const QHelpLink& l) { return l.url == link.url; }))
            links.append(link);
    CHelpWindow* help = ShowWindow(helpFile, doc);
    if (links.isEmpty()) {
        help->ShowIndexAt(NearestKeyword(doc.keywords, keyword));
        return;
    }
    qsizetype chosen = 0;
    if (links.size() > 1) {
        QStringList titles;
        for (const QHelpLink& link : links)
            titles.append(link.title.isEmpty() ? link.url.toString() : link.title);
        CHelpChooserDialog chooser(keyword, titles, window);
        if (RunModal(chooser) != QDialog::Accepted || chooser.Chosen() < 0)
            return;
        chosen = chooser.Chosen();
    }
    help->ShowIndexAt(static_cast<int>(doc.keywords.indexOf(keyword)));
    help->ShowPage(links[chosen].url);
}

bool CHelpEngine::PartialKey(QWidget* window, const QString& helpFile, const QString& word)
{
    Document* doc = Open(helpFile);
    if (!doc)
        return false;
    const QStringList found = KeywordsBeginningWith(doc->keywords, word);
    if (found.isEmpty()) {
        ShowWindow(helpFile, *doc)->ShowIndexAt(NearestKeyword(doc->keywords, word));
        return true;
    }
    QString keyword = found.front();
    if (found.size() > 1) {
        CHelpChooserDialog chooser(word, found, window);
        if (RunModal(chooser) != QDialog::Accepted || chooser.Chosen() < 0)
            return true;
        keyword = found[chooser.Chosen()];
    }
    ShowKeyword(window, helpFile, *doc, keyword);
    return true;
}

// The classifier: which occurrences are definitions and declarations of what,
// which function encloses each use, and the include directives, over small
// C and C++ sources scanned as the indexer scans them.
#include "scanner/ClassifyScan.h"

#include "scanner/CScanner.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the classifier by writing small sources to disk, classifying them and comparing the
// result as flat text. Classify turns a source string into a file and its classified result; Defs
// and Enclosed render that result as one line of names, so a table row is just a source and its
// expected string. The scanner and classifier belong to the fixture and serve call after call
// within a test, so state left over from one source would show up in the next. The last test feeds
// a second classifier one lexeme at a time and demands the same answers as the fast path.
class ClassifierTest : public ::testing::Test {
protected:
    /// source classified as a file whose name ends in extension (its language).
    ClassifiedFile Classify(std::string_view source, const char* extension = ".c")
    {
        // The counter is raised before use, so the first source of a test becomes src1.c, the next
        // src2.c or src2.cpp. A fresh name per call means no source overwrites an earlier one in
        // the same directory.
        std::string path = dir.File("src" + std::to_string(++files) + extension);
        testutil::WriteFile(path, source);
        // Scan and classification come back together as parallel lists: entry i of the scan's
        // occurrences and entry i of the classifier's describe the same identifier. The size check
        // below guards this, since the helpers look up a name and its meaning by one index.
        ClassifiedFile out = ClassifyFile(scanner, classifier, path);
        EXPECT_TRUE(out.scan.ReadWhole());
        EXPECT_EQ(out.scan.occurrences.size(), out.occurrences.size());
        return out;
    }
    /// The definitions and declarations, as "name:def:kind" or
    /// "name:decl:kind", in file order.
    std::string Defs(std::string_view source, const char* extension = ".c")
    {
        ClassifiedFile file = Classify(source, extension);
        std::string out;
        for (std::size_t i = 0; i < file.Count(); ++i) {
            const Occurrence& o = file.occurrences[i];
            // Plain uses are dropped here, so a name missing from the expected text was classified
            // as a use. For "int f(int a) { return a; }" both occurrences of a fall out and only
            // "f:def:function" remains.
            if (o.kind == REF_USE)
                continue;
            // The separator goes before each entry but the first, so the text has no trailing
            // blank and an empty result stays "".
            out += out.empty() ? "" : " ";
            // Uses are already gone, so whatever is not a definition is printed as a declaration.
            out += std::string(file.Name(i)) + (o.kind == REF_DEFINITION ? ":def:" : ":decl:");
            out += DefKindName(o.defKind);
        }
        return out;
    }
    /// Every use inside a function body, as "name@function".
    std::string Enclosed(std::string_view source)
    {
        ClassifiedFile file = Classify(source);
        std::string out;
        for (std::size_t i = 0; i < file.Count(); ++i) {
            const Occurrence& o = file.occurrences[i];
            // Only the missing function index filters here, not the kind of occurrence. A
            // definition inside a body is therefore listed too: a #define of LOCAL within f gives
            // "LOCAL@f".
            if (o.function == NO_FUNCTION)
                continue;
            out += out.empty() ? "" : " ";
            // The function field is an index into this same occurrence list, pointing at the
            // function's own name. In "int g; int f(int a) { return h(a) + g; }" the identifiers
            // are g, f, a, h, a, g, numbered 0 to 5; the last three carry index 1 and print as
            // "h@f a@f g@f", while the parameter at 2 has no function.
            out += std::string(file.Name(i)) + "@" + std::string(file.Name(o.function));
        }
        return out;
    }

    CScanner scanner;
    // Deliberately not renewed between calls: the tables run dozens of sources through it, so each
    // row also shows that the row before left nothing behind.
    CClassifier classifier;
    testutil::TempDir dir;
    // GoogleTest builds a new fixture for each test, so the count starts from zero again along
    // with a new directory.
    int files = 0;
};

TEST_F(ClassifierTest, DefinitionsAndDeclarationsOfC)
{
    // Each row pairs a source with the full list expected from Defs, in file order. The comparison
    // is of the whole text, so an extra name fails a row just as a missing one does. Of
    // conditional branches, both sides of an #ifdef and #else can contribute names ("one" and
    // "two"), while the body of #if 0 contributes none ("dead").
    struct Case {
        const char* source;
        const char* defs;
    } cases[] = {
        {"int f(int a) { return a; }", "f:def:function"},
        {"static inline int g(void)\n{\n}\n", "g:def:function"},
        {"int\nsplit(\n  int a,\n  char *b)\n{\n}\n", "split:def:function"},
        {"int knr(a, b)\n  int a;\n  char *b;\n{\n  return a;\n}\n", "knr:def:function"},
        {"old(a) register a; { }", "old:def:function"},
        // K&R declarations only for the names of the identifier list: a
        // macro's use at file scope without ';' is not a K&R head.
        {"module_init(kswapd_init)\nstruct s { int m; };\nint after;", "s:def:struct m:def:member after:def:variable"},
        {"DEFINE_X(foo)\nint y = 3, z;\nstatic int f(void) { return 0; }",
         "y:def:variable z:def:variable f:def:function"},
        {"int knr2(n, p)\n  unsigned n;\n  struct s *p;\n{\n}\nint after;", "knr2:def:function after:def:variable"},
        {"int proto(int);\nint proto(int x) { return x; }", "proto:decl:function proto:def:function"},
        {"extern int counter;\nint counter = 3;\nstatic long a, b[4];",
         "counter:decl:variable counter:def:variable a:def:variable b:def:variable"},
        {"#define MAX 10\n#define SQ(x) ((x) * (x))\n#undef MAX", "MAX:def:macro SQ:def:macro"},
        {"#define LONG(a, \\\n  b) a + b\nint after;", "LONG:def:macro after:def:variable"},
        {"struct point { int x, y; struct point *next; };",
         "point:def:struct x:def:member y:def:member next:def:member"},
        {"union u { int i; float f; } u1;", "u:def:union i:def:member f:def:member u1:def:variable"},
        {"struct s;\nstruct s *p;", "s:decl:struct p:def:variable"},
        {"enum color { RED, GREEN = 2, BLUE = GREEN + 1 };",
         "color:def:enum RED:def:enumerator GREEN:def:enumerator BLUE:def:enumerator"},
        {"typedef unsigned long size_type;\ntypedef struct node { int v; } node_t;\n"
         "typedef int (*handler)(int);",
         "size_type:def:typedef node:def:struct v:def:member node_t:def:typedef handler:def:typedef"},
        {"typedef enum { A, B } ab;", "A:def:enumerator B:def:enumerator ab:def:typedef"},
        {"struct ops { int (*open)(int fd); unsigned flag : 1; };",
         "ops:def:struct open:def:member flag:def:member"},
        {"static const struct ops table = { .open = do_open, };\nvoid (*hook)(void);",
         "table:def:variable hook:def:variable"},
        {"EXPORT_SYMBOL(f);\nint x __attribute__((aligned(8)));", "x:def:variable"},
        {"struct task init_task __aligned(64) = { .state = 0 };", "init_task:def:variable"},
        {"static char name[16] __read_mostly;\nvoid (*handler)(int) __ro_after_init;\nint t[2] __attr(x) = {1, 2};",
         "name:def:variable handler:def:variable t:def:variable"},
        {"struct s { long x __aligned(8); };\nextern __printf(1, 2) void log(const char *f, ...);\n"
         "extern void __compiletime_error(\"no\") overflow(void);",
         "s:def:struct x:def:member log:decl:function overflow:decl:function"},
        {"void __sched lock(struct mutex *m) __acquires(m)\n{\n}\n", "lock:def:function"},
        {"#if defined(A)\nint pick(int a)\n#else\nint pick(long a)\n#endif\n{\n  return 0;\n}\n", "pick:def:function"},
        {"#ifdef A\nint one(void) {\n#else\nint two(void) {\n#endif\n  return 1;\n}\nint three;",
         "one:def:function two:def:function three:def:variable"},
        {"#if 0\nint dead(void) {\n#endif\nint alive(void) { return 0; }", "alive:def:function"},
        {"/* int notme(void) {} */ int me; // int notme2;\n", "me:def:variable"},
        {"int a = sizeof(struct { int z; });", "a:def:variable"},
        // Attribute macros after a declarator or a struct's body name nothing.
        {"static bool early __initdata = 1;\nstruct s { struct list_head node __rcu; } __packed __aligned(2);",
         "early:def:variable s:def:struct node:def:member"},
        {"struct inner { int a; } ____cacheline_aligned;\nstruct { int b; } plain_var;",
         "inner:def:struct a:def:member b:def:member plain_var:def:variable"},
        {"struct entry { int k; };\nint after_entry(void) { return 0; }", "entry:def:struct k:def:member after_entry:def:function"},
    };
    // The source is printed with a mismatch because the rows have no names of their own. EXPECT
    // rather than ASSERT lets the remaining rows run after a failure.
    for (const Case& c : cases)
        EXPECT_EQ(Defs(c.source), c.defs) << c.source;
}

TEST_F(ClassifierTest, DefinitionsAndDeclarationsOfCxx)
{
    // Operator names may contain blanks, as in "operator new" or "operator const char*", and
    // blanks also separate the entries. The expected text can therefore be compared only as a
    // whole, not split into words. Spacing in the source does not carry over: "operator [ ]" is
    // expected as "operator[]".
    struct Case {
        const char* source;
        const char* defs;
    } cases[] = {
        {"class A : public B {\npublic:\n  A();\n  virtual int f(int) const = 0;\n  int g() { return m; }\n"
         "private:\n  int m;\n};",
         "A:def:class A:decl:function f:decl:function g:def:function m:def:member"},
        {"int A::f(int x) const { return x; }\nA::A() : m(1), n{2} { }\nA::~A() { }",
         "f:def:function A:def:function A:def:function"},
        {"template <typename T>\nT max(T a, T b) { return a < b ? b : a; }", "max:def:function"},
        {"template <class T> class Box { T v; };\ntemplate <> int Box<int>::get() { return 0; }",
         "Box:def:class v:def:member get:def:function"},
        {"namespace ns {\nint in_ns;\nnamespace {\nvoid hidden() {}\n}\n}", "ns:def:namespace in_ns:def:variable hidden:def:function"},
        {"extern \"C\" {\nint c_api(void);\n}\nextern \"C\" int c_one(void);",
         "c_api:decl:function c_one:decl:function"},
        {"using size = unsigned long;\nusing namespace std;\nusing std::swap;", "size:def:typedef"},
        {"enum class E : int { X, Y };", "E:def:enum X:def:enumerator Y:def:enumerator"},
        // An operator function is named as a demangler spells it; what
        // follows it is read as usual.
        {"bool operator==(const A& a, const A& b) { return true; }\nvoid* operator new(size_t n);\nint after_ops();",
         "operator==:def:function operator new:decl:function after_ops:decl:function"},
        {"struct A {\n  A& operator += (int x) { return *this; }\n  int operator()(int) const { return 1; }\n"
         "  int operator [ ] (int) const;\n  void operator delete [] (void* p);\n  operator bool() const { return true; }\n"
         "  explicit operator const char *() const;\n  auto operator<=>(const A&) const = default;\n  int after;\n};",
         "A:def:struct operator+=:def:function operator():def:function operator[]:decl:function "
         "operator delete[]:decl:function operator bool:def:function operator const char*:decl:function "
         "operator<=>:decl:function after:def:member"},
        {"A::operator bool() const { return ok; }\nlong operator\"\" _km(unsigned long long x) { return x; }\n"
         "A operator,(A, A) { return A(); }\ntemplate <class T> bool operator< (const T&, const T&);",
         "operator bool:def:function operator\"\"_km:def:function operator,:def:function operator<:decl:function"},
        // A use of an operator function by its name is a use of that name.
        {"void f() { a.operator=(b); }\nstruct D : B { using B::operator=; };", "f:def:function D:def:struct"},
        // Trailing return types.
        {"auto f(int x) -> int { return x; }\nauto g(int) -> std::vector<int>;\n"
         "auto h() -> decltype(x) { return x; }\nauto p() -> const char* { return 0; }\nint after;",
         "f:def:function g:decl:function h:def:function p:def:function after:def:variable"},
        {"struct S {\n  auto m() const -> int { return 1; }\n  virtual auto v() -> std::map<int, int> = 0;\n  int n;\n};",
         "S:def:struct m:def:function v:decl:function n:def:member"},
        // A member's brace initializer; at file scope a macro may stand for
        // the parameter list.
        {"struct V {\n  static constexpr Base Android10 { Base::Android, 10, 0 };\n  int n{1}, m;\n};",
         "V:def:struct Android10:def:member n:def:member m:def:member"},
        {"int\npersonality PERSONALITY_PROTO\n{\n  return 0;\n}\nint after(void) { return 1; }", "after:def:function"},
        // Nested namespace definitions: each name is a namespace.
        {"namespace a::b {\nint inner;\n}\nnamespace x::inline y::z { void fn() {} }\nint after;",
         "a:def:namespace b:def:namespace inner:def:variable x:def:namespace y:def:namespace z:def:namespace "
         "fn:def:function after:def:variable"},
        {"auto lam = [](int x) { return x; };\nint after() { return 0; }", "lam:def:variable after:def:function"},
        {"struct S { S(int v) : v_(v) {} int v_; };", "S:def:struct S:def:function v_:def:member"},
        {"std::vector<int> values;\nstd::map<int, std::string> names(int);",
         "values:def:variable names:decl:function"},
        // An export macro between the class key and the name: the last name
        // before '{', ':' or final is the class.
        {"class LIB_API file {\n  int fd;\n};", "file:def:class fd:def:member"},
        {"class Q_CORE_EXPORT QObject : public Base { };", "QObject:def:class"},
        {"struct Leaf final : Node { int x; };", "Leaf:def:struct x:def:member"},
        {"class X;\nstruct Y y;", "X:decl:class y:def:variable"},
        {"QT_BEGIN_NAMESPACE\ntemplate <class T>\nclass QSet\n{\npublic:\n  inline QSet() noexcept {}\n};",
         "QSet:def:class QSet:def:function"},
        {"class F : public B {\n#ifndef NO\n  Q_OBJECT\n#endif\n  Q_DECLARE_PRIVATE(F)\npublic:\n  enum E { A = 0, Z = 1 };\n};",
         "F:def:class E:def:enum A:def:enumerator Z:def:enumerator"},
        // Macros without ';' in a class body, access specifiers, attributes.
        {"class D {\n  Q_OBJECT\npublic:\n  Q_ENUM(Mode)\n  enum Accept { Open, Save };\n"
         "  [[nodiscard]] int size() const noexcept { return n; }\n  int n;\n};",
         "D:def:class Accept:def:enum Open:def:enumerator Save:def:enumerator size:def:function n:def:member"},
    };
    // The extension is what selects the language, so without ".cpp" these rows would be classified
    // as C.
    for (const Case& c : cases)
        EXPECT_EQ(Defs(c.source, ".cpp"), c.defs) << c.source;
}

TEST_F(ClassifierTest, EnclosingFunctions)
{
    // Enclosed takes no extension, so the rows with a lambda, A::m or a member function are
    // classified under the name ".c" as well. A macro counts as the encloser of its own parameters
    // and body: "#define M(x) helper(x)" gives "x@M helper@M x@M", and M itself, at file scope, is
    // not listed. After a definition nested in a body, the outer function resumes, as the final
    // "LOCAL@f" shows. Names inside a lambda belong to the function around it.
    struct Case {
        const char* source;
        const char* enclosed;
    } cases[] = {
        {"int g;\nint f(int a) { return h(a) + g; }\nint k = 1;", "h@f a@f g@f"},
        {"void outer(void) {\n  if (x) { inner(); }\n  { block(); }\n}\nvoid next(void) { y(); }",
         "x@outer inner@outer block@outer y@next"},
        {"int knr(a) int a; { return use(a); }", "use@knr a@knr"},
        {"void run() {\n  auto l = [&](int v) { call(v); };\n  l(1);\n}", "l@run v@run call@run v@run l@run"},
        {"int A::m() { return n_; }", "n_@m"},
        {"#ifdef X\nvoid f(int a) {\n#else\nvoid f(long a) {\n#endif\n  body();\n}\nint after;", "body@f"},
        {"void f(void) {\n#define LOCAL(x) x\n  LOCAL(1);\n}", "LOCAL@f x@LOCAL x@LOCAL LOCAL@f"},
        {"#define M(x) helper(x)\nint n;", "x@M helper@M x@M"},
        {"struct S { int get() { return v; } int v; };", "v@get"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enclosed(c.source), c.enclosed) << c.source;
}

TEST_F(ClassifierTest, CallsAreUsesFollowedByParentheses)
{
    // The blank in "k (1)" is there on purpose: the parenthesis need not touch the name. Of f, g,
    // h, k and m, only g and k carry the call flag; h is followed by '=' and m by ';'.
    ClassifiedFile file = Classify("void f(void) { g(); h = k (1); m; }");
    std::string calls;
    for (std::size_t i = 0; i < file.Count(); ++i)
        if (file.occurrences[i].call)
            calls += std::string(file.Name(i)) + " ";
    EXPECT_EQ(calls, "g k "); // f is the definition, not a call
}

TEST_F(ClassifierTest, IncludeDirectives)
{
    // The first three lines must yield a directive each, including the one with a blank after '#'
    // and the #include_next. The other three must yield none: a macro in place of a file name, an
    // include inside a comment, and a #define whose macro happens to be called include.
    ClassifiedFile file = Classify("#include <stdio.h>\n# include \"local/x.h\"\n#include_next <linux/list.h>\n"
                                   "#include MACRO\n/* #include <no.h> */\n#define include <nope.h>\n");
    std::string out;
    // Lines count from 0, and the name is stored without its delimiters; the angled flag alone
    // tells the two forms apart. The second directive thus prints as 1"local/x.h.
    for (const IncludeDirective& inc : file.includes)
        out += std::to_string(inc.line) + (inc.angled ? "<" : "\"") + inc.name + " ";
    EXPECT_EQ(out, "0<stdio.h 1\"local/x.h 2<linux/list.h ");
}

TEST_F(ClassifierTest, EveryRecordedIdentifierHasOneOccurrence)
{
    // Comments, literals and a directive continued over lines: the
    // occurrences are exactly the identifiers of the program text.
    ClassifiedFile file = Classify("/* a */ int b; // c\n\"d\" e 'f' #define g \\\n h\n/* i\n j */ k");
    std::string names;
    for (std::size_t i = 0; i < file.Count(); ++i)
        names += std::string(file.Name(i)) + ":" + std::to_string(file.Line(i)) + " ";
    EXPECT_EQ(names, "b:0 e:1 define:1 g:1 h:2 k:4 ");
}

TEST_F(ClassifierTest, UnbalancedInputEndsWithoutHarm)
{
    // Whatever the braces, the next file starts from nothing.
    Classify("}}} ) ) int f( { { #if\n#else\n#endif\n#endif\n");
    // The previous source leaves braces, a parenthesis and a function head open. If any of that
    // carried over, "after" would be read as part of it rather than as a definition at file scope.
    EXPECT_EQ(Defs("int after(void) { }"), "after:def:function");
}

} // namespace

namespace {

/// Hands what the per-file step's lexeme observer shows to a classifier:
/// the reference loop, one lexeme at a time.
class ObserverFeed : public CLexemeObserver {
public:
    // Only a reference is kept, so the classifier must outlive this object. The caller must also
    // call Begin on it before the scan starts, as nothing here does.
    explicit ObserverFeed(CClassifier& classifier) : m_classifier(classifier) {}
    void OnLexeme(int kind, const char* text, std::size_t length, std::uint64_t line) override
    {
        // Only spaces and tabs are held back. Line ends and other lexemes of the same kind still
        // go through, and directives need the line ends to know where they stop.
        if (kind == TK_OTHER && (text[0] == ' ' || text[0] == '\t'))
            return; // the classifier's hook leaves blanks out
        m_classifier.Lexeme(kind, text, length, line);
    }

private:
    CClassifier& m_classifier;
};

// Names and lines are left out, since those come from the scan. The function field is an index, so
// equal values mean the same function only when both lists hold the same occurrences in the same
// order; the caller checks the sizes first.
bool SameMeaning(const Occurrence& a, const Occurrence& b)
{
    return a.kind == b.kind && a.defKind == b.defKind && a.call == b.call && a.function == b.function;
}

} // namespace

TEST_F(ClassifierTest, TheTokenLoopsHookSeesWhatTheObserverSees)
{
    // The classifier rides the fast token loop; fed by the observer of the
    // lexeme-by-lexeme loop instead, it must come to the same results, on
    // the project's own sources and on text that trips the fast paths.
    std::vector<std::string> paths;
    for (const char* source : {"scanner/CClassifier.cpp", "scanner/ScanLoop.h", "tools/QueryCommands.cpp",
                               "store/CLargeDatabase.cpp", "viewer/FileViewer.cpp"})
        paths.push_back(std::string(TESSALY_SOURCE_DIR) + "/" + source);
    std::string tricky = "#define A(x) \\\n  f(x) /* a\n b */ g\n# include <a/b.h>\nint f(int a) { /* } */ return a; } // {\n"
                         "struct s { int (*p)(void); } v = { .p = 0 };\r\nvoid k(void) {\r\n#if 0\r\n}\r\n#endif\r\n}\r\n"
                         "\"str { \\\" } \" 'c' x/**/y //*\n z \t\f\v */ w";
    paths.push_back(dir.File("tricky.c"));
    testutil::WriteFile(paths.back(), tricky);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ClassifiedFile fast = ClassifyFile(scanner, classifier, path);
        ASSERT_TRUE(fast.scan.ReadWhole());
        // A new reference for each file, so a difference cannot stem from the file before. It is
        // declared ahead of the feed that refers to it and so is destroyed after it.
        CClassifier reference;
        ObserverFeed feed(reference);
        reference.Begin();
        // The classifier gets its input as a side effect of this scan, through the observer. Its
        // occurrences and includes are complete only once the call returns.
        CFileScan scan = ScanSourceFile(scanner, path, &feed);
        // Both sizes must match before the loop below, which indexes the two lists together.
        // ASSERT leaves the whole test here, so later paths are not tried after a mismatch.
        ASSERT_EQ(scan.occurrences.size(), fast.Count());
        ASSERT_EQ(reference.Occurrences().size(), fast.Count());
        for (std::size_t i = 0; i < fast.Count(); ++i)
            ASSERT_TRUE(SameMeaning(reference.Occurrences()[i], fast.occurrences[i])) << "occurrence " << i << " " << fast.Name(i);
        // Again the sizes come first because the loop reads both lists by one index. Only the
        // names are compared, not the line or the angled flag.
        ASSERT_EQ(reference.Includes().size(), fast.includes.size());
        for (std::size_t i = 0; i < fast.includes.size(); ++i)
            EXPECT_EQ(reference.Includes()[i].name, fast.includes[i].name);
    }
}

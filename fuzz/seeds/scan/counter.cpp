// Counts words on standard input, one class and a template.
#include <iostream>
#include <map>
#include <string>

namespace wc {

template <typename Key>
class Counter {
public:
    void add(const Key& key) { ++m_counts[key]; }
    long count(const Key& key) const
    {
        auto it = m_counts.find(key);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    std::map<Key, long> m_counts; /* word -> times seen */
};

} // namespace wc

int main()
{
    wc::Counter<std::string> words;
    std::string word;
    while (std::cin >> word)
        words.add(word);
    const char* quote = "\"the\"";
    std::cout << quote << ": " << words.count("the") << '\n';
    return 0x0;
}

// The information log: repeated messages kept once, bounded size reusing the oldest, KxAppInfo reaching it.
#include "filer_fixture.h"

namespace filertest {

std::vector<std::string> infoTexts(void* log) {
    KxList* list = nullptr;
    KxGetAttrs(log, KxINFOA_List, &list, KxTAG_END);
    std::vector<std::string> out;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        out.push_back(n->name ? n->name : "");
    return out;
}

TEST_F(FilerTest, InfoLogKeepsNewestFirst) {
    ASSERT_EQ(KxRegisterInfoClass(app_), 1);
    struct Case {
        int32_t size;
        std::vector<const char*> added;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {1024, {"a", "a"}, {"a"}},
        {1024, {"a", "b", "a"}, {"a", "b", "a"}},
        {2, {"a", "b", "c"}, {"c", "b"}},
        {1024, {"line\none\ttab"}, {"line one tab"}},
    };
    for (const Case& c : cases) {
        void* log = KxObjectCreate(KxCLID_INFO, KxINFOA_Size, c.size, KxTAG_END);
        ASSERT_NE(log, nullptr);
        void* first = nullptr;
        for (const char* t : c.added) {
            EXPECT_EQ(KxSendMsgA3(log, KxINFOM_ADDMESSAGE, KxINFO_WARNING, 0, const_cast<char*>(t)), 1);
            if (!first) {
                KxList* list = nullptr;
                KxGetAttrs(log, KxINFOA_List, &list, KxTAG_END);
                first = list->head;
            }
        }
        EXPECT_EQ(infoTexts(log), c.kept) << c.size;
        if (c.size == 2) {
            KxList* list = nullptr;
            KxGetAttrs(log, KxINFOA_List, &list, KxTAG_END);
            EXPECT_EQ(list->head, first); // the object that held "a" now holds "c"
            int32_t type = -1;
            void* icon = reinterpret_cast<void*>(7);
            KxSetAttrs(list->head, KxINFOMSGA_Type, 5, KxTAG_END);
            KxGetAttrs(list->head, KxINFOMSGA_Type, &type, KxRA_Icon, &icon, KxTAG_END);
            EXPECT_EQ(type, 5);
            EXPECT_EQ(icon, reinterpret_cast<void*>(7));
        }
        KxObjectDelete(log);
    }
}

TEST_F(FilerTest, AppInfoReachesTheLogSetWithAppSetInfo) {
    ASSERT_EQ(KxRegisterInfoClass(app_), 1);
    void* log = KxObjectCreate(KxCLID_INFO, KxTAG_END);
    ASSERT_NE(log, nullptr);
    KxAppSetInfo(app_, log);
    KxAppInfo(app_, KxINFO_WARNING, "disk %d is full", 3);
    std::vector<std::string> texts = infoTexts(log);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("disk 3 is full"), std::string::npos);
    KxList* list = nullptr;
    KxGetAttrs(log, KxINFOA_List, &list, KxTAG_END);
    int32_t type = -1;
    KxGetAttrs(list->head, KxINFOMSGA_Type, &type, KxTAG_END);
    EXPECT_EQ(type, KxINFO_WARNING);
    KxAppSetInfo(app_, info_);
    KxObjectDelete(log);
}

} // namespace filertest

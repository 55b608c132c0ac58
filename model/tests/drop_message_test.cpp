// Drop messages: fields set at create and read back, the dropped object owned until taken over.
#include "filer_fixture.h"

namespace filertest {

TEST_F(FilerTest, DropMessagesOwnTheirObjectUntilTakenOver) {
    ASSERT_EQ(KxRegisterToolDropMessageClass(app_), 1);
    ASSERT_EQ(KxRegisterClientWindowDropMessageClass(app_), 1);
    for (uint32_t clid : {KxCLID_TOOLDROPMESSAGE, KxCLID_CLIENTWINDOWDROPMESSAGE}) {
        int32_t payload = 0;
        void* m = KxObjectCreate(clid, KxDRPMSGA_DropClid, 4711, KxDRPMSGA_Freedom, 7, KxDRPMSGA_NotifyData,
                                 &payload, KxTAG_END);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(KxObjectIsOfKind(m, KxCLID_DROPMESSAGE), 0);
        int32_t dropClid = 0, freedom = 0;
        void* data = nullptr;
        KxGetAttrs(m, KxDRPMSGA_DropClid, &dropClid, KxDRPMSGA_Freedom, &freedom, KxDRPMSGA_NotifyData, &data,
                   KxTAG_END);
        EXPECT_EQ(dropClid, 4711);
        EXPECT_EQ(freedom, 7);
        EXPECT_EQ(data, &payload);
        KxObjectDelete(m);
    }
    // Taken over: the object outlives the message. Still held: the message deletes it.
    void* kept = KxObjectCreate(sectionClass, KxTAG_END);
    void* owned = KxObjectCreate(sectionClass, KxTAG_END);
    void* m1 = KxObjectCreate(KxCLID_DROPMESSAGE, KxDRPMSGA_DropObject, kept, KxTAG_END);
    void* m2 = KxObjectCreate(KxCLID_DROPMESSAGE, KxDRPMSGA_DropObject, owned, KxTAG_END);
    KxSetAttrs(m1, KxDRPMSGA_DropObject, nullptr, KxTAG_END);
    int32_t before = 0;
    KxGetClassAttrs(sectionClass, KxRCA_InstanceCount, &before, KxTAG_END);
    KxObjectDelete(m1);
    KxObjectDelete(m2);
    int32_t after = 0;
    KxGetClassAttrs(sectionClass, KxRCA_InstanceCount, &after, KxTAG_END);
    EXPECT_EQ(before - after, 1);
    KxObjectDelete(kept);
}

} // namespace filertest

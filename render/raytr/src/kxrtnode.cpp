// Ray-stack nodes of a tracer: inside lists, shadow-hit lists and the root list take their nodes from a
// per-tracer free list that grows in blocks of 50 and never shrinks during an image.
#include "kx/kxoops.h"
#include "kxrtint.h"

KX_API int32_t KxPictGrowNodePool(KxPictTracer* t) {
    auto* block = static_cast<KxPictNodeBlock*>(KxAllocMem(sizeof(KxPictNodeBlock), KxMEMF_CLEAR));
    if (!block) return 0;
    KxAddTail(&t->nodeBlocks, block);
    if (KxNodeCount(&t->nodeBlocks) > KxPictNODE_BLOCKS_MAX) {
        // The recursion ran away: stop the image, but let the rays in progress finish.
        KxErrPos("kxpict", 49);
        Kx_Error("Internal: Recursion overflow");
        t->abort = 1;
    }
    block->nodes = static_cast<KxPictStackNode*>(
        KxAllocMem(sizeof(KxPictStackNode) * KxPictNODES_PER_BLOCK, KxMEMF_CLEAR));
    if (!block->nodes) return 0;
    KxPictStackNode* nodes = block->nodes;
    for (int32_t i = 0; i < KxPictNODES_PER_BLOCK - 1; i++)
        nodes[i].poolNext = &nodes[i + 1];
    nodes[KxPictNODES_PER_BLOCK - 1].poolNext = t->freeNodes;
    t->freeNodes = &nodes[0];
    return 1;
}

KX_API KxPictStackNode* KxPictTakeNode(KxPictTracer* t) {
    if (!t->freeNodes && !KxPictGrowNodePool(t)) return nullptr;
    KxPictStackNode* node = t->freeNodes;
    t->freeNodes = node->poolNext;
    node->next = nullptr;
    return node;
}

KX_API KxPictStackNode* KxPictTakeNodeWithSample(KxPictTracer* t) {
    KxPictStackNode* node = KxPictTakeNode(t);
    if (!node) return nullptr;
    node->sample = KxPictGetRaySample(t);
    if (!node->sample) {
        KxPictFreeNode(t, node);
        return nullptr;
    }
    return node;
}

KX_API void KxPictFreeNode(KxPictTracer* t, KxPictStackNode* node) {
    if (!node) return;
    node->poolNext = t->freeNodes;
    t->freeNodes = node;
}

KX_API void KxPictFreeNodeWithSample(KxPictTracer* t, KxPictStackNode* node) {
    if (!node) return;
    KxPictPutRaySample(t, node->sample);
    node->sample = nullptr;
    KxPictFreeNode(t, node);
}

KX_API void KxPictFreeNodeChain(KxPictTracer* t, KxPictStackNode* first) {
    for (KxPictStackNode* n = first; n;) {
        KxPictStackNode* next = n->next;
        KxPictFreeNode(t, n);
        n = next;
    }
}

KX_API void KxPictFreeNodeChainWithSamples(KxPictTracer* t, KxPictStackNode* first) {
    for (KxPictStackNode* n = first; n;) {
        KxPictStackNode* next = n->next;
        KxPictFreeNodeWithSample(t, n);
        n = next;
    }
}

KX_API void KxPictCopyInsideList(KxPictTracer* t, KxPictStackNode* first, KxPictStackNode** copy) {
    *copy = nullptr;
    KxPictStackNode** tail = copy;
    for (KxPictStackNode* n = first; n; n = n->next) {
        KxPictStackNode* c = KxPictTakeNode(t);
        if (!c) return;
        c->object = n->object;
        c->sample = n->sample;
        *tail = c;
        tail = &c->next;
    }
}

KX_API void KxPictReleaseNodePool(KxPictTracer* t) {
    while (auto* block = static_cast<KxPictNodeBlock*>(KxRemHead(&t->nodeBlocks))) {
        KxFreeMem(block->nodes);
        KxFreeMem(block);
    }
    t->freeNodes = nullptr;
}

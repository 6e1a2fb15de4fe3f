#include "off_thread.h"

namespace veldorn {

QThreadPool& offThreadPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return *pool;
}

void releaseOffThread(std::shared_ptr<const void> held) {
    if (held)
        offThreadPool().start([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace veldorn

/*
 * Gathers one texture pair per material by running a load-or-generate task for each in parallel
 * and collecting the results in material order. Results are checked by byte count, and those that
 * threw or came out the wrong size are generated again one after another. Plain textures are the
 * last resort, so the caller gets a full list even when the generator keeps failing.
 */
#include "render/material_set.h"

#include <exception>
#include <future>
#include <system_error>

#include "engine/core/log.h"
#include "engine/files/recent_projects.h"

namespace orvane {

namespace {

bool complete(const MaterialTextures& t, std::int32_t size) {
    // Widened before multiplying, so the product is not computed in 32 bits. A size of 512 needs
    // 1,048,576 bytes per texture.
    const std::size_t bytes = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
    return t.surface.size() == bytes && t.relief.size() == bytes;
}

}  // namespace

MaterialSource defaultMaterialSource() {
    return {loadMaterialTextures, generateMaterialTextures};
}

std::filesystem::path materialsFolder() { return exeDir() / "materials"; }

MaterialTextures plainMaterialTextures(std::int32_t size) {
    MaterialTextures t;
    const std::size_t pixels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    t.surface.resize(pixels * 4);
    t.relief.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Tints are stored halved, so 128 stands for a factor of about 1, the same byte
        // generateMaterialTextures writes for a tint of 1.
        t.surface[i * 4 + 0] = t.surface[i * 4 + 1] = t.surface[i * 4 + 2] = 128;
        t.surface[i * 4 + 3] = 128;
        t.relief[i * 4 + 0] = t.relief[i * 4 + 1] = 128;
        t.relief[i * 4 + 2] = 255;
        t.relief[i * 4 + 3] = 255;
    }
    return t;
}

std::vector<MaterialTextures> gatherMaterialTextures(const std::filesystem::path& folder, std::int32_t size,
                                                     const MaterialSource& source) {
    std::vector<std::future<MaterialTextures>> tasks;
    tasks.reserve(kMaterialCount);
    for (int i = 0; i < kMaterialCount; ++i) {
        const auto material = static_cast<std::uint8_t>(i);
        // source is captured by reference and used from several threads at once, so its functions
        // must allow concurrent calls. It outlives the tasks because every future is collected
        // below, and a future from std::async waits in its destructor.
        auto task = [material, folder, size, &source] {
            if (source.load) {
                if (std::optional<MaterialTextures> loaded = source.load(material, folder, size)) {
                    // A loaded pair of the wrong size falls through to the generator.
                    if (complete(*loaded, size)) return std::move(*loaded);
                }
            }
            return source.generate(material, size);
        };
        try {
            tasks.push_back(std::async(std::launch::async, task));
        } catch (const std::system_error&) {
            tasks.push_back(std::async(std::launch::deferred, task));  // no thread to be had: run it when collected
        }
    }
    std::vector<MaterialTextures> results(kMaterialCount);
    std::vector<int> failed;
    for (int i = 0; i < kMaterialCount; ++i) {
        try {
            results[static_cast<std::size_t>(i)] = tasks[static_cast<std::size_t>(i)].get();
            if (!complete(results[static_cast<std::size_t>(i)], size)) failed.push_back(i);
        } catch (const std::exception& e) {
            log::warn("Material {} could not be made ({}); generating it again",
                      materialName(static_cast<std::uint8_t>(i)), e.what());
            failed.push_back(i);
        } catch (...) {
            log::warn("Material {} could not be made; generating it again", materialName(static_cast<std::uint8_t>(i)));
            failed.push_back(i);
        }
    }
    // Again one at a time, now that the other tasks' memory is free.
    for (int i : failed) {
        const auto material = static_cast<std::uint8_t>(i);
        MaterialTextures again;
        try {
            again = source.generate(material, size);
        } catch (...) {
        }
        // An exception above leaves the pair empty, which fails this check in the same way as a
        // wrong size.
        if (!complete(again, size)) {
            log::warn("Material {} is drawn without its textures", materialName(material));
            again = plainMaterialTextures(size);
        }
        results[static_cast<std::size_t>(i)] = std::move(again);
    }
    return results;
}

}  // namespace orvane

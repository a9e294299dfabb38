#pragma once
// The effects benchmark's scene, shared by bench_effects and the read-back
// test that keeps its picture: the game's eight flame and billboard meshes
// from "Resources", the three particle pools full and alive (300 dust, 300
// splashes, 2,000 impacts alternating their three meshes, the worst case for
// texture switches) and a number of bullets flying across the view of a
// camera 25 units back, on a 640 × 480 device.

#include <string>

#include "physics/particles.h"
#include "render/camera_state.h"
#include "render/effect_billboards.h"
#include "render/effect_volume.h"
#include "render/view_matrices.h"

struct EffectBenchScene {
    EffectDrawContext context;
    MeshAsset meshes[8];
    EffectVolume volume;
    ParticlePool dust{dustParticleCapacity};
    ParticlePool splashes{splashParticleCapacity};
    ParticlePool impacts{explosionParticleCapacity};
    BulletPool shots{bulletCapacity};

    // The meshes, their device copies and the effect volume (context.volume).
    bool load(RenderDevice& device, const std::string& resources) {
        context.device = &device;
        const char* names[8] = {"Fire.X", "Fire2.X", "Dust.X", "Splash.X",
                                "JetEffect.X", "Bullet.X", "Explosion.X", "Explosion2.X"};
        MeshAsset** slots[8] = {&context.fire,      &context.fire2,  &context.dust,      &context.splash,
                                &context.jetEffect, &context.bullet, &context.explosion, &context.explosion2};
        for (int i = 0; i < 8; ++i) {
            const std::string path = resources + "/" + names[i];
            if (failed(meshes[i].load(&device, path.c_str())) || failed(meshes[i].acquireDeviceCopy())) return false;
            *slots[i] = &meshes[i];
        }
        MeshAsset* const billboards[6] = {&meshes[2], &meshes[3], &meshes[4], &meshes[5], &meshes[6], &meshes[7]};
        if (!makeEffectVolume(volume, device, billboards, 6)) return false;
        context.volume = &volume;
        return true;
    }

    void release() {
        releaseEffectVolume(volume);
        for (MeshAsset& mesh : meshes) mesh.unload();
    }

    static void fill(ParticlePool& pool, float spread, int kinds) {
        for (int i = 0; i < pool.capacity; ++i) {
            Particle& p = pool.items[i];
            p.life = 0.3f + 0.7f * static_cast<float>(i % 10) / 10.0f;
            p.kind = kinds > 1 ? i % kinds : 0;  // impacts alternate meshes
            p.size = 0.5f;
            p.position = Vec3(spread * static_cast<float>(i % 20 - 10), 0.5f + static_cast<float>(i % 7) * 0.3f,
                              spread * static_cast<float>(i / 20 % 20 - 10));
            p.colour = Vec3(0.8f, 0.7f, 0.6f);
        }
    }

    // The pools, bulletCount bullets, and the camera on the device.
    void stage(int bulletCount) {
        fill(dust, 1.0f, 1);
        fill(splashes, 1.0f, 1);
        fill(impacts, 0.5f, 3);
        shots.clear();
        for (int i = 0; i < bulletCount; ++i) {
            Bullet& b = shots.items[i];
            b.position = Vec3(static_cast<float>(i % 25) - 12.0f, 1.0f + static_cast<float>(i / 25) * 0.2f, 5.0f);
            b.velocity = Vec3(3.0f, 0.0f, 0.0f);  // across the view
            b.energy = 600.0f;
            b.splashSize = 0.25f;
            b.rangeLeft = 100.0f;
        }
        const Vec3 eye(0.0f, 4.0f, -25.0f), at(0.0f, 1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        D3DXMatrixLookAtLH(&cameraState.viewMatrix, &eye, &at, &up);
        cameraState.eye = eye;
        Mat4 projection(false);
        D3DXMatrixPerspectiveFovLH(&projection, 45.0f * degreesToRadians, 640.0f / 480.0f, 1.0f, 600.0f);
        const Mat4 identity;
        RenderDevice& device = *context.device;
        device.SetTransform(D3DTS_WORLD, identity.m);
        device.SetTransform(D3DTS_VIEW, cameraState.viewMatrix.m);
        device.SetTransform(D3DTS_PROJECTION, projection.m);
        // The blend factors and the filtering the device objects set for the
        // whole run.
        device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }

    // One frame of the effects on a grey, cleared target.
    void draw() {
        RenderDevice& device = *context.device;
        device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        device.BeginScene();
        drawEffects(context, dust, splashes, impacts, shots);
        device.EndScene();
    }
};
